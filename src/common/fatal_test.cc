#include "common/fatal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// Runs exit_with_line in a child whose standard error is a pipe; answers what the
// child wrote and its exit status.
std::pair<std::string, int> exit_in_child(std::string_view line, int status)
{
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        exit_with_line(line, status);
    }
    ::close(ends[1]);
    std::string written;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        written.append(buffer, static_cast<size_t>(n));
    ::close(ends[0]);
    int wait_status = 0;
    EXPECT_EQ(::waitpid(child, &wait_status, 0), child);
    EXPECT_TRUE(WIFEXITED(wait_status));
    return { written, WEXITSTATUS(wait_status) };
}

TEST(ExitWithLine, WritesTheLineWholeAndLeavesWithTheStatus)
{
    EXPECT_EQ(exit_in_child("no app data directory available: x", 101),
        (std::pair<std::string, int> { "no app data directory available: x\n", 101 }));
    // Longer than a pipe's buffer: the reader above drains it while the child writes.
    std::string long_line(200000, 'a');
    EXPECT_EQ(exit_in_child(long_line, 3), (std::pair<std::string, int> { long_line + "\n", 3 }));
}

} // namespace
} // namespace trelvo
