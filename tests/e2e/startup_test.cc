// Start-up: the library as the program first shows it, drawn from the apps on disk,
// and the page's look.
#include <filesystem>
#include <thread>

#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using nlohmann::ordered_json;

// Each grid card becomes its class, icon text and name text, in document order, so one dump()
// string compares the whole grid, order included.
const char kCards[] = R"(return Array.from(document.querySelectorAll("#grid > *"), (card) => ({
  classes: card.className,
  tile: card.querySelector(".icon").textContent,
  name: card.querySelector(".name").textContent,
}));)";

TEST_F(DesktopTest, EmptyLibraryShowsOnlyTheImportCardAndTheHint)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    // The grid fills after launch; reading it before the first card arrives would compare an empty
    // list.
    wait_for("document.querySelectorAll('#grid > *').length > 0");

    // With no apps on disk the import card is the grid's only child.
    EXPECT_EQ(js(kCards).dump(), R"([{"classes":"card import-card","tile":"+","name":"Import .zip"}])");
    EXPECT_EQ(js("return document.getElementById('empty-hint').hidden;"), false);
    EXPECT_EQ(page_state().dump(),
        R"({"currentAppId":null,"title":"Trelvo Desktop","frame":null,)"
        R"("library":true,"app":false,"back":false,"overlay":false,"toast":null})");
    EXPECT_EQ(js("return document.title;"), "Trelvo Desktop");
    // The first listing made the apps directory.
    EXPECT_TRUE(std::filesystem::is_directory(apps_dir()));
}

TEST_F(DesktopTest, LibraryListsAppsInNameOrderWithTheirInitials)
{
    // The names cover the edge cases: a leading space, markup, only whitespace, and a non-ASCII
    // letter.
    add_app("b1", "banana split");
    add_app("a1", "Apple");
    add_app("m1", "<b>bold</b>");
    add_app("s1", "  zed");
    add_app("w1", " \t ");
    add_app("e1", "\xc3\x9f");
    ASSERT_NO_FATAL_FAILURE(launch());
    // Seven is the six apps plus the import card.
    wait_for("document.querySelectorAll('#grid > *').length === 7");

    // The expected order matches comparing names by their raw characters: tab before space, space
    // before "<", capitals before lower case, and "ß" last. Tiles are the first two letters after
    // leading blanks, upper-cased, so "ß" becomes "SS" and a name of only whitespace gets "?".
    EXPECT_EQ(js(kCards).dump(),
        R"([{"classes":"card import-card","tile":"+","name":"Import .zip"},)"
        R"({"classes":"card","tile":"?","name":" \t "},)"
        R"({"classes":"card","tile":"ZE","name":"  zed"},)"
        R"({"classes":"card","tile":"<B","name":"<b>bold</b>"},)"
        R"({"classes":"card","tile":"AP","name":"Apple"},)"
        R"({"classes":"card","tile":"BA","name":"banana split"},)"
        R"({"classes":"card","tile":"SS","name":"ß"}])");
    // Markup in a name is shown as text, never made into elements.
    EXPECT_EQ(js("return document.querySelectorAll('#grid b').length;"), 0);
    // Once any app is listed, the hint is hidden.
    EXPECT_EQ(js("return document.getElementById('empty-hint').hidden;"), true);
}

TEST_F(DesktopTest, PageUsesItsTypefaceColoursAndColumns)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length > 0");
    wait_for("document.fonts.status === 'loaded'");

    // The page loads a single face, whose weight is a 100 to 900 range.
    EXPECT_EQ(js(R"(return Array.from(document.fonts, (face) => [face.family, face.status, face.weight]);)").dump(),
        R"([["Grift","loaded","100 900"]])");
    EXPECT_EQ(js(R"(const style = getComputedStyle(document.body);
return [style.backgroundColor, style.color, style.fontFamily];)")
                  .dump(),
        R"x(["rgb(38, 38, 36)","rgb(195, 192, 182)","Grift, -apple-system, \"Segoe UI\", system-ui, sans-serif"])x");
    EXPECT_EQ(js(R"(const style = getComputedStyle(document.getElementById("titlebar"));
return [style.height, style.borderBottomWidth, style.borderBottomColor];)")
                  .dump(),
        R"x(["48px","1px","rgb(62, 62, 56)"])x");
    EXPECT_EQ(js("return getComputedStyle(document.getElementById('empty-hint')).color;"), "rgb(27, 27, 25)");

    const char columns[]
        = "return getComputedStyle(document.getElementById('grid')).gridTemplateColumns.split(' ').length;";
    // At the opening width of 1080 the grid has five columns; at 640 it has three.
    EXPECT_EQ(js("return window.innerWidth;"), 1080);
    EXPECT_EQ(js(columns), 5);
    // The --sync option waits for the window to take the size; the page's innerWidth follows
    // later, hence the wait_for.
    ASSERT_TRUE(xdotool({ "windowsize", "--sync", session->window(), "640", "480" }));
    wait_for("window.innerWidth === 640");
    EXPECT_EQ(js(columns), 3);
    // The window cannot be made smaller than 640 x 480.
    ASSERT_TRUE(xdotool({ "windowsize", session->window(), "400", "300" }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(js("return [window.innerWidth, window.innerHeight];").dump(), "[640,480]");
}

} // namespace
} // namespace trelvo::e2e
