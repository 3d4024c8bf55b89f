#include "private_display.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/scoped_temp_dir.h"

namespace trelvo::e2e {
namespace {

// Whether a started program still runs, and what it wrote to `log_path`.
std::string report(const char* name, std::optional<Child>& child, const std::string& log_path)
{
    std::string state = "not started";
    if (child) {
        std::optional<int> ended = child->exit_code_within(std::chrono::milliseconds(0));
        state = ended ? "ended with " + std::to_string(*ended) : "running";
    }
    std::ifstream log(log_path);
    std::string written((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    return "\n---- " + std::string(name) + " (" + state + ") ----\n" + written;
}

} // namespace

void PrivateDisplay::SetUp()
{
    m_work.emplace();
    std::string fifo = *m_work / "display";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // -noreset: a server resets when its last client leaves (the first xprop below), and
    // a reset makes its listening socket anew when the socket's file is gone, dropping
    // the connections waiting on the old one; the file is gone whenever the server that
    // had this display number before unlinked it on its way out, after this one made
    // it. openbox, connecting just then, failed with "Failed to open the display".
    m_server.emplace(start_in_background(
        { "/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>\"$0\"", fifo },
        *m_work / "xvfb.log"));
    std::string number;
    std::ifstream(fifo) >> number;
    ASSERT_FALSE(number.empty()) << "Xvfb did not say which display it took" << logs();
    std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");

    m_window_manager.emplace(start_in_background({ "/usr/bin/openbox" }, *m_work / "openbox.log"));
    // xprop answers status 0 even when the property is missing, so read what it says:
    // the window manager is ready once it announces that it can activate windows. On a
    // busy machine (many test processes starting their displays at once) that can take
    // far longer than the second it takes alone; the wait ends as soon as it is ready.
    std::string last_answer;
    bool managed = wait_until(
        [&] {
            auto supported = run_program({ "xprop", "-root", "_NET_SUPPORTED" });
            last_answer = supported ? *supported : supported.error_text();
            return supported && supported->find("_NET_ACTIVE_WINDOW") != std::string::npos;
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(managed) << "openbox did not take the display " << display << "; xprop said: " << last_answer << logs();
}

std::string PrivateDisplay::logs()
{
    return report("Xvfb", m_server, *m_work / "xvfb.log")
        + report("openbox", m_window_manager, *m_work / "openbox.log");
}

void PrivateDisplay::TearDown()
{
    m_window_manager.reset();
    m_server.reset();
    m_work.reset();
}

namespace {

// Registered before main runs, so every test binary of this directory gets its display.
[[maybe_unused]] const auto* const kPrivateDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

} // namespace
} // namespace trelvo::e2e
