/*
 * Drives the X display for tests by running the xdotool and xprop command-line tools through
 * run_program. Queries parse their text output into window ids, geometry or raw state text. Input
 * helpers drop the output and only pass on failures. The pointer helpers add short sleeps so each
 * move reaches the server as a separate event.
 */
#include "testing/x_display.h"

#include <sstream>
#include <thread>

#include "testing/child_process.h"

namespace trelvo::testing {

Result<std::string> xdotool(const std::vector<std::string>& arguments)
{
    // The tool's name goes first as argv[0], and the caller's arguments follow unchanged.
    std::vector<std::string> argv { "xdotool" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program(argv);
}

std::vector<std::string> visible_windows_of(pid_t pid)
{
    // xdotool answers status 1 when it finds nothing: that is an empty list here.
    auto output = xdotool({ "search", "--onlyvisible", "--pid", std::to_string(pid) });
    std::vector<std::string> windows;
    // Any failure, including the status 1 that means no match, gives an empty list rather than an
    // error.
    if (!output)
        return windows;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty())
            windows.push_back(line);
    }
    return windows;
}

std::string find_window(pid_t pid, const std::string& title)
{
    // The title is used as xdotool's name pattern, anchored with ^ and $ so that titles which only
    // contain it do not match.
    auto output
        = xdotool({ "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + title + "$" });
    if (!output)
        return "";
    // Keeps only the first id. With no newline, find gives npos and the whole output is kept.
    return output->substr(0, output->find('\n'));
}

Result<WindowGeometry> window_geometry(const std::string& window)
{
    auto output = xdotool({ "getwindowgeometry", "--shell", window });
    if (!output)
        return output.error();
    WindowGeometry geometry;
    std::istringstream lines(*output);
    // --shell prints NAME=value lines. Fields that never appear stay 0, and lines without '=' are
    // skipped.
    for (std::string line; std::getline(lines, line);) {
        auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = line.substr(0, equals);
        int value = std::stoi(line.substr(equals + 1));
        if (name == "X")
            geometry.x = value;
        else if (name == "Y")
            geometry.y = value;
        else if (name == "WIDTH")
            geometry.width = value;
        else if (name == "HEIGHT")
            geometry.height = value;
    }
    return geometry;
}

Result<std::string> window_state(const std::string& window)
{
    return run_program({ "xprop", "-id", window, "_NET_WM_STATE" });
}

Result<void> move_pointer(int x, int y)
{
    // Not --sync: during a drag the pointer is grabbed and xdotool would wait in vain.
    TRY(xdotool({ "mousemove", std::to_string(x), std::to_string(y) }));
    // Gives the server time to deliver the motion before the caller's next input.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return {};
}

Result<void> glide_pointer(int from_x, int from_y, int to_x, int to_y)
{
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
        // Integer steps from (0,0) to (120,60) go (10,5), (20,10) … (120,60). The last step always
        // lands exactly on the target.
        TRY(move_pointer(from_x + (to_x - from_x) * step / kSteps, from_y + (to_y - from_y) * step / kSteps));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return {};
}

Result<void> press_button()
{
    TRY(xdotool({ "mousedown", "1" }));
    return {};
}

Result<void> release_button()
{
    TRY(xdotool({ "mouseup", "1" }));
    return {};
}

Result<void> click_button(int button)
{
    TRY(xdotool({ "click", std::to_string(button) }));
    return {};
}

Result<void> press_keys(const std::string& keys)
{
    // --clearmodifiers keeps modifiers the user is holding from mixing into the keystroke.
    TRY(xdotool({ "key", "--clearmodifiers", keys }));
    return {};
}

Result<void> hold_keys(const std::string& keys)
{
    // All three actions run in one xdotool process, so keys go down, stay down for 0.15 s, then
    // come up.
    TRY(xdotool({ "keydown", keys, "sleep", "0.15", "keyup", keys }));
    return {};
}

Result<void> type_text(const std::string& text)
{
    // Waits 8 ms between characters so the receiving widget sees each one.
    TRY(xdotool({ "type", "--delay", "8", text }));
    return {};
}

} // namespace trelvo::testing
