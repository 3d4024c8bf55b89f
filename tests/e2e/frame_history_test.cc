// Steps through history never show a page that was loaded for an earlier open of
// the frame, whether they come from the context menu or from the app's own script,
// and storage requests go to the app that is open; an app still steps through the
// pages it opened itself.
#include <algorithm>
#include <filesystem>

#include "desktop_test.h"
#include "testing/x_display.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

class FrameHistoryTest : public DesktopTest {
protected:
    void SetUp() override
    {
        for (const char* id : { "first", "second" }) {
            add_app(id, std::string(1, static_cast<char>(id[0] - 'a' + 'A')) + (id + 1));
            testing::write_file(apps_dir() + "/" + id + "/page2.html", relay_page("<h1>Page two</h1>"));
        }
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length === 3");
    }

    // Opens an app from its card with a real click; answers the address of its index.
    std::string open(const std::string& id, int card)
    {
        wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
        click("#grid > :nth-child(" + std::to_string(card) + ")");
        wait_for("currentAppId === '" + id + "'");
        return wait_for_hosted_app();
    }

    // Takes the open app to its second page, which adds an entry to the history.
    void go_to_page_two(const std::string& index)
    {
        std::string page_two = index.substr(0, index.rfind('/') + 1) + "page2.html";
        EXPECT_TRUE(tell_hosted_app({ { "go", "page2.html" } }));
        EXPECT_TRUE(wait_until([&] { return wait_for_hosted_app() == page_two; }, milliseconds(8000)));
    }

    void back_to_library()
    {
        click("#back-btn");
        wait_for("currentAppId === null && document.querySelectorAll('#grid > *').length === 3");
    }

    // The address the app in the frame answers once a step has had time to land.
    std::string address_after_step(const std::string& before)
    {
        std::string seen = before;
        wait_until([&] { return (seen = wait_for_hosted_app()) != before; }, milliseconds(1500));
        return seen;
    }

    void expect_storage_of(const std::string& open_id, const std::string& other_id)
    {
        EXPECT_EQ(bridge({ { "channel", "trelvo-fs" }, { "id", 1 }, { "op", "writeTextFile" },
                             { "args", { { "path", "note.txt" }, { "data", "written" } } } })
                      .dump(),
            R"({"channel":"trelvo-fs","id":1,"ok":true,"result":null})");
        EXPECT_EQ(testing::read_file(apps_dir() + "/" + open_id + "/data/note.txt"), "written");
        EXPECT_FALSE(std::filesystem::exists(apps_dir() + "/" + other_id + "/data/note.txt"));
    }
};

TEST_F(FrameHistoryTest, ContextMenuStepsNeverShowAnEarlierOpen)
{
    go_to_page_two(open("first", 2));
    back_to_library();
    std::string second = open("second", 3);

    // Back twice, as far as the menu offers it.
    for (int step = 0; step < 2; ++step) {
        auto items = open_context_menu("#app-frame");
        if (std::find(items.begin(), items.end(), "go-back") != items.end())
            choose_menu_item(items, "go-back");
        else
            EXPECT_TRUE(press_keys("Escape"));
        EXPECT_EQ(address_after_step(second), second) << "after step " << step;
    }
    EXPECT_EQ(js("return [currentAppId, document.getElementById('app-title').textContent];").dump(),
        R"(["second","Second"])");
    expect_storage_of("second", "first");
}

TEST_F(FrameHistoryTest, AppHistoryCallsNeverReachAnEarlierOpen)
{
    go_to_page_two(open("first", 2));
    back_to_library();
    std::string second = open("second", 3);

    EXPECT_TRUE(tell_hosted_app({ { "history", -2 } }));
    EXPECT_EQ(address_after_step(second), second);
    EXPECT_TRUE(tell_hosted_app({ { "history", -1 } }));
    EXPECT_EQ(address_after_step(second), second);
    expect_storage_of("second", "first");
}

TEST_F(FrameHistoryTest, AnAppStepsThroughItsOwnPages)
{
    std::string first = open("first", 2);
    back_to_library();
    std::string second = open("second", 3);
    go_to_page_two(second);
    std::string page_two = wait_for_hosted_app();

    EXPECT_TRUE(tell_hosted_app({ { "history", -1 } }));
    EXPECT_EQ(address_after_step(page_two), second);
    EXPECT_TRUE(tell_hosted_app({ { "history", 1 } }));
    EXPECT_EQ(address_after_step(second), page_two);
    EXPECT_TRUE(tell_hosted_app({ { "history", -1 } }));
    EXPECT_EQ(address_after_step(page_two), second);
    // One more step back leaves the app where it is: nothing of the first open is left.
    EXPECT_TRUE(tell_hosted_app({ { "history", -1 } }));
    EXPECT_EQ(address_after_step(second), second);
    EXPECT_NE(first, second);
    expect_storage_of("second", "first");
}

} // namespace
} // namespace trelvo::e2e
