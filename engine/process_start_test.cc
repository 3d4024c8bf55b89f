/*
 * Runs prepare_process in child processes and passes each result back through the exit status.
 */
#include "engine/process_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/child_process.h"

namespace trelvo::engine {
namespace {

using trelvo::testing::Child;
using trelvo::testing::Stdio;

bool is_null_device(int fd)
{
    // Comparing device numbers rather than paths recognises /dev/null however the descriptor was
    // opened.
    struct stat descriptor, null_device;
    return ::fstat(fd, &descriptor) == 0 && ::stat("/dev/null", &null_device) == 0 && S_ISCHR(descriptor.st_mode)
        && descriptor.st_rdev == null_device.st_rdev;
}

TEST(PrepareProcess, ReopensClosedStandardDescriptorsOnNullAndIgnoresBrokenPipes)
{
    auto child = Child::start({ Stdio::closed, Stdio::closed }, [] {
        ::close(STDIN_FILENO);
        prepare_process();
        struct sigaction pipe_action;
        ::sigaction(SIGPIPE, nullptr, &pipe_action);
        // Every check is folded into one flag, so the exit status alone tells the parent the
        // result.
        bool ok = is_null_device(0) && is_null_device(1) && is_null_device(2) && pipe_action.sa_handler == SIG_IGN;
        ::_exit(ok ? 0 : 1);
    });
    EXPECT_EQ(child.wait().exit_status, 0);
}

TEST(PrepareProcess, LeavesOpenDescriptorsAlone)
{
    auto child = Child::start({}, [] {
        prepare_process();
        ::_exit(is_null_device(1) || is_null_device(2) ? 1 : 0);
    });
    EXPECT_EQ(child.wait().exit_status, 0);
}

} // namespace
} // namespace trelvo::engine
