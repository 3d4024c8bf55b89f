// Looks at a program's window under the test display: talks to its test hook and
// finds its window and where it stands through the X tools (xdotool, xwininfo).
#pragma once

#include <sys/types.h>

#include <string>

namespace trelvo::testing {

struct Geometry {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

// Sends one line of JavaScript to the test hook at `socket_path`; answers its line,
// or "" when the hook cannot be reached.
std::string evaluate(const std::string& socket_path, const std::string& script);

// The top-level window of `pid` whose title is `title`, or 0.
unsigned long find_window(pid_t pid, const std::string& title);
Geometry window_geometry(unsigned long window);

} // namespace trelvo::testing
