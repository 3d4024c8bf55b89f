#include "common/fatal.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/child_process.h"

namespace trelvo {
namespace {

// Runs exit_with_line in a child whose standard error is a pipe; answers what the
// child wrote and its exit status.
std::pair<std::string, int> exit_in_child(std::string_view line, int status)
{
    // The reader drains the pipe while the child writes.
    testing::Child child = testing::Child::start(
        { testing::Stdio::inherited, testing::Stdio::captured }, [&] { exit_with_line(line, status); });
    testing::Finished finished = child.wait();
    EXPECT_TRUE(finished.exit_status.has_value());
    return { finished.err, finished.exit_status.value_or(-1) };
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
