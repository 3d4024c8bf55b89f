// The page's own titlebar: its three window buttons and the drag region, pressed
// with the real pointer; the window manager's record tells what happened.
#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

// Every test starts with the program launched, its grid shown and its animations finished, so
// clicks land where the elements rest.
class TitlebarTest : public DesktopTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length > 0");
        wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
    }

    // Searches the window manager's state text for the atom. A failed read counts as absent.
    bool state_has(const std::string& atom)
    {
        auto state = window_state(session->window());
        return state && state->find(atom) != std::string::npos;
    }

    // Polls until the atom's presence equals `present`. Returns false if kWindowManagerWait runs
    // out first.
    bool wait_for_state(const std::string& atom, bool present)
    {
        return wait_until([&] { return state_has(atom) == present; }, kWindowManagerWait);
    }

    // A point of the drag region itself, right of the title, in screen coordinates.
    std::pair<int, int> free_drag_point()
    {
        // The point is 30 page pixels left of the region's right edge and halfway down it. It is
        // added to the window's origin, which treats page pixels as screen pixels.
        auto rect = js("const r = document.getElementById('drag-region').getBoundingClientRect();"
                       " return [Math.round(r.right - 30), Math.round(r.top + r.height / 2)];");
        auto geometry = window_geometry(session->window());
        // This check is non-fatal, because the method has to return a point.
        EXPECT_TRUE(geometry && rect.is_array());
        return { geometry->x + rect[0].get<int>(), geometry->y + rect[1].get<int>() };
    }
};

TEST_F(TitlebarTest, MinimiseAndMaximiseButtonsChangeTheWindow)
{
    click("#titlebar-minimize");
    EXPECT_TRUE(wait_for_state("_NET_WM_STATE_HIDDEN", true)) << "the window was not minimised";
    // The page has no button that restores a minimised window, so activating the window brings it
    // back.
    ASSERT_TRUE(xdotool({ "windowactivate", "--sync", session->window() }));
    EXPECT_TRUE(wait_for_state("_NET_WM_STATE_HIDDEN", false));

    click("#titlebar-maximize");
    EXPECT_TRUE(wait_for_state("_NET_WM_STATE_MAXIMIZED_HORZ", true)) << "the window was not maximised";
    // VERT is checked once, right after HORZ appears, with no wait of its own.
    EXPECT_TRUE(state_has("_NET_WM_STATE_MAXIMIZED_VERT"));
    // A maximised window fills the display's width.
    wait_for("window.innerWidth === screen.width");
    click("#titlebar-maximize");
    EXPECT_TRUE(wait_for_state("_NET_WM_STATE_MAXIMIZED_HORZ", false)) << "the window stayed maximised";
    // Un-maximising must bring back the window's opening size.
    wait_for("window.innerWidth === 1080 && window.innerHeight === 720");
}

TEST_F(TitlebarTest, CloseButtonEndsTheProgramWithStatusZero)
{
    click("#titlebar-close");
    // The program gets up to 8 seconds to exit after Close.
    auto status = session->process().exit_code_within(milliseconds(8000));
    ASSERT_TRUE(status.has_value()) << "the program still runs";
    EXPECT_EQ(*status, 0);
}

TEST_F(TitlebarTest, PressOnTheDragRegionMovesTheWindow)
{
    auto before = window_geometry(session->window());
    ASSERT_TRUE(before);
    auto [x, y] = free_drag_point();
    ASSERT_TRUE(move_pointer(x, y));
    ASSERT_TRUE(press_button());
    // The glide moves the pointer by 120,80 while the button is held. The window must move by
    // exactly that offset.
    ASSERT_TRUE(glide_pointer(x, y, x + 120, y + 80));
    std::this_thread::sleep_for(milliseconds(200));
    ASSERT_TRUE(release_button());

    WindowGeometry after;
    EXPECT_TRUE(wait_until(
        [&] {
            auto geometry = window_geometry(session->window());
            // A failed read leaves `after` at zero, so polling goes on and the failure message
            // shows 0,0.
            after = geometry ? *geometry : WindowGeometry {};
            return after.x == before->x + 120 && after.y == before->y + 80;
        },
        kWindowManagerWait))
        << "from " << before->x << "," << before->y << " to " << after.x << "," << after.y;

    // A press on the title inside the region does not move the window.
    auto title = session->screen_centre("#app-title");
    ASSERT_TRUE(title);
    ASSERT_TRUE(move_pointer(title->first, title->second));
    ASSERT_TRUE(press_button());
    ASSERT_TRUE(glide_pointer(title->first, title->second, title->first + 60, title->second + 60));
    ASSERT_TRUE(release_button());
    // Nothing should change, so a fixed pause stands in for a wait on a move that would have
    // happened.
    std::this_thread::sleep_for(milliseconds(300));
    auto still = window_geometry(session->window());
    ASSERT_TRUE(still);
    // The window must stay where the first drag left it.
    EXPECT_EQ(std::pair(still->x, still->y), std::pair(after.x, after.y));
}

TEST_F(TitlebarTest, DoublePressOnTheDragRegionTogglesMaximisation)
{
    auto [x, y] = free_drag_point();
    ASSERT_TRUE(move_pointer(x, y));
    // Two clicks of button 1, 80 ms apart, at the same point make the double press.
    ASSERT_TRUE(xdotool({ "click", "--repeat", "2", "--delay", "80", "1" }));
    EXPECT_TRUE(wait_for_state("_NET_WM_STATE_MAXIMIZED_HORZ", true)) << "the window was not maximised";
}

} // namespace
} // namespace trelvo::e2e
