#include "private_display.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/scoped_temp_dir.h"

namespace trelvo::e2e {

void PrivateDisplay::SetUp()
{
    testing::ScopedTempDir work;
    std::string fifo = work / "display";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    m_server.emplace(start_in_background(
        { "/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>\"$0\"", fifo }, "/dev/null"));
    std::string number;
    std::ifstream(fifo) >> number;
    ASSERT_FALSE(number.empty()) << "Xvfb did not say which display it took";
    std::string display = ":" + number;
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");

    m_window_manager.emplace(start_in_background({ "/usr/bin/openbox" }, "/dev/null"));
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
    ASSERT_TRUE(managed) << "openbox did not take the display " << display << "; xprop said: " << last_answer;
}

void PrivateDisplay::TearDown()
{
    m_window_manager.reset();
    m_server.reset();
}

namespace {

// Registered before main runs, so every test binary of this directory gets its display.
[[maybe_unused]] const auto* const kPrivateDisplay = ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

} // namespace
} // namespace trelvo::e2e
