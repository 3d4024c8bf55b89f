// The X display as a user works it, for the window and end-to-end tests: windows found
// by their program, where they stand, real pointer and keyboard input through xdotool,
// window states as the window manager records them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/result.h"

namespace trelvo::testing {

struct WindowGeometry {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

// Runs xdotool with `arguments`; answers its output.
Result<std::string> xdotool(const std::vector<std::string>& arguments);
// The visible top-level windows that the program `pid` owns.
std::vector<std::string> visible_windows_of(pid_t pid);
// The visible top-level window of `pid` titled exactly `title`; "" when there is none.
std::string find_window(pid_t pid, const std::string& title);
Result<WindowGeometry> window_geometry(const std::string& window);
// The window manager's state atoms of the window (_NET_WM_STATE), as xprop prints them.
Result<std::string> window_state(const std::string& window);

Result<void> move_pointer(int x, int y);
// Moves the pointer to (`x`, `y`) in steps with pauses, as a hand does, so that
// drags and drag-and-drop see motion.
Result<void> glide_pointer(int from_x, int from_y, int to_x, int to_y);
Result<void> press_button();
Result<void> release_button();
Result<void> click_button(int button = 1);
Result<void> press_keys(const std::string& keys);
// Presses `keys` and lets go after a while, as a hand does. An instant tap releases
// them within the same frame, before GTK has realized a widget the press brought up
// (the file chooser's location entry on ctrl+l), and GTK then reports a failed check
// for the release.
Result<void> hold_keys(const std::string& keys);
Result<void> type_text(const std::string& text);

} // namespace trelvo::testing
