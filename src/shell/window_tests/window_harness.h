// Drives a program with a window under the test display: starts it with its own
// environment, talks to its test hook, waits for its window and its end, and runs
// the X tools (xdotool, xprop, xwininfo) that look at and act on the window.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::testing {

struct Geometry {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

class Program {
public:
    // Starts `path`; `environment` overrides variables (an absent value removes one).
    // `user_id`, when given, becomes the child's user and group (with no supplementary
    // groups) before exec; the program need not be reachable by that user.
    Program(const std::string& path, const std::map<std::string, std::optional<std::string>>& environment,
        const std::string& output_path, std::optional<uid_t> user_id = std::nullopt);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit status (or 128 + signal), or nullopt if still running after `seconds`.
    std::optional<int> wait_exit(double seconds);

private:
    pid_t m_pid { -1 };
    std::optional<int> m_status;
};

// Polls `condition` every 20 ms until it holds or `seconds` pass.
bool wait_until(const std::function<bool()>& condition, double seconds);

// Sends one line of JavaScript to the test hook at `socket_path`; answers its line,
// or "" when the hook cannot be reached.
std::string evaluate(const std::string& socket_path, const std::string& script);

// Runs a shell command and answers its standard output.
std::string run(const std::string& command);

// The top-level window of `pid` whose title is `title`, or 0.
unsigned long find_window(pid_t pid, const std::string& title);
Geometry window_geometry(unsigned long window);

} // namespace trelvo::testing
