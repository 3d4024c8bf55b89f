/*
 * Implements the harness by running xdotool and xwininfo as child programs and reading their text
 * output. A failure is never passed on as an error: evaluate then answers "", find_window answers
 * 0, and window_geometry gives -1 for each field it cannot read.
 */
#include "shell/window_tests/window_harness.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "testing/child_process.h"
#include "testing/test_hook_client.h"

namespace trelvo::testing {

std::string evaluate(const std::string& socket_path, const std::string& script)
{
    auto answer = ask_test_hook(socket_path, script, std::chrono::seconds(15));
    return answer ? *answer : "";
}

unsigned long find_window(pid_t pid, const std::string& title)
{
    // xdotool answers status 1 when it finds nothing.
    auto ids = run_program({ "xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name",
        "^" + title + "$" });
    // When several windows match, stoul reads only the first id and stops at the newline after it.
    return !ids || ids->empty() ? 0 : std::stoul(*ids);
}

Geometry window_geometry(unsigned long window)
{
    auto answer = run_program({ "xwininfo", "-id", std::to_string(window) });
    std::string info = answer ? *answer : "";
    auto number = [&](const char* label) {
        size_t at = info.find(label);
        // Reads the number just after the label, so "Width: 1080" gives 1080; a missing label or
        // an empty answer gives -1.
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(label));
    };
    return Geometry { number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
        number("Height:") };
}

} // namespace trelvo::testing
