// The context menu offers only what works on the content and stays within the open
// app: what a right click shows over each kind of content, and that Reload reloads
// the app in its frame while the launcher page stays as it was.
#include "desktop_test.h"
#include "testing/x_display.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

// Content at fixed places in the frame, so a right click knows what it hits.
const std::string kMenuPage = relay_page(R"(<div style="font:20px sans-serif">
<p id="text" style="position:absolute;left:10px;top:10px;margin:0">Some text to select</p>
<a href="page2.html" style="position:absolute;left:10px;top:110px">a link</a>
<input value="typed" style="position:absolute;left:10px;top:210px;width:300px">
<img alt="" src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="
  style="position:absolute;left:10px;top:310px;width:60px;height:60px">
</div>)");

struct MenuCase {
    const char* name;
    // Where the right click goes: an element of the launcher page and a point of it.
    const char* selector;
    int x;
    int y;
    std::vector<std::string> items;
};

void PrintTo(const MenuCase& menu, std::ostream* out)
{
    *out << menu.name;
}

const MenuCase kMenus[] = {
    { "EmptySpace", "#app-frame", 500, 450, { "reload" } },
    { "Link", "#app-frame", 20, 120, { "copy-link-to-clipboard" } },
    // Nothing selected in the field yet: cutting, copying and deleting wait for a selection.
    { "TextField", "#app-frame", 40, 220,
        { "cut(off)", "copy(off)", "paste", "delete(off)", "|", "select-all", "insert-emoji", "|", "unicode" } },
    { "Image", "#app-frame", 30, 330, { "copy-image-to-clipboard", "copy-image-url-to-clipboard" } },
    // The launcher page's own titlebar: reloading it brings the library back.
    { "Titlebar", "#drag-region", 300, 24, { "reload" } },
};

class ContextMenuTest : public DesktopTest, public ::testing::WithParamInterface<MenuCase> {
protected:
    void SetUp() override
    {
        add_app("menu", "Menu", kMenuPage);
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length === 2");
        wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
        click("#grid > :nth-child(2)");
        wait_for("currentAppId === 'menu'");
        address = wait_for_hosted_app();
    }

    // When the page in the frame was loaded.
    double loaded_since()
    {
        return js(R"(const frame = document.getElementById("app-frame").contentWindow;
return new Promise((resolve) => {
  const token = Math.random();
  const listener = (event) => {
    if (!event.data || event.data.channel !== "e2e-result" || event.data.token !== token) return;
    window.removeEventListener("message", listener);
    resolve(event.data.since);
  };
  window.addEventListener("message", listener);
  frame.postMessage({ channel: "e2e-request", token, ping: true }, "*");
});)")
            .get<double>();
    }

    std::string address;
};

TEST_P(ContextMenuTest, OffersOnlyItemsThatStayWithinTheOpenApp)
{
    const MenuCase& menu = GetParam();
    EXPECT_EQ(open_context_menu(menu.selector, menu.x, menu.y), menu.items);
    EXPECT_TRUE(press_keys("Escape"));
}

INSTANTIATE_TEST_SUITE_P(Content, ContextMenuTest, ::testing::ValuesIn(kMenus),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextMenuTest, SelectedTextOffersCopy)
{
    auto centre = session->screen_centre("#app-frame");
    ASSERT_TRUE(centre);
    auto corner = js("const r = document.getElementById('app-frame').getBoundingClientRect(); "
                     "return [Math.round(r.width / 2), Math.round(r.height / 2)];");
    ASSERT_TRUE(move_pointer(centre->first - corner[0].get<int>() + 20, centre->second - corner[1].get<int>() + 20));
    ASSERT_TRUE(xdotool({ "click", "--repeat", "3", "--delay", "80", "1" }));
    EXPECT_EQ(open_context_menu("#app-frame", 20, 20), std::vector<std::string> { "copy" });
    EXPECT_TRUE(press_keys("Escape"));
}

TEST_F(ContextMenuTest, ReloadReloadsTheAppInItsFrameOnly)
{
    double before = loaded_since();
    size_t from = session->log().size();
    auto items = open_context_menu("#app-frame", 500, 450);
    ASSERT_EQ(items, std::vector<std::string> { "reload" });
    choose_menu_item(items, "reload");
    EXPECT_TRUE(
        wait_until([&] { return wait_for_hosted_app() == address && loaded_since() > before; }, milliseconds(8000)))
        << "the app was not reloaded";
    // The launcher page itself was not loaded again: only the menu was reported.
    EXPECT_EQ(hook_lines(from), std::vector<std::string> { "context menu: reload" });
    EXPECT_EQ(page_state().dump(),
        R"({"currentAppId":"menu","title":"Menu","frame":")" + address
            + R"(","library":false,"app":true,"back":true,"overlay":false,"toast":null})");
}

} // namespace
} // namespace trelvo::e2e
