/*
 * Tests whole-file reads of a large file and of one whose status reports no size, and that a write
 * refuses a symbolic link at its own path and leaves the link's target as it was.
 */
#include "common/file_io.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

using trelvo::testing::read_file;
using trelvo::testing::write_file;

TEST(FileIo, ReadsAFileLargerThanOneReadWhole)
{
    trelvo::testing::ScopedTempDir temp;
    std::string content;
    // Distinct numbers up to 300 KiB, so any byte lost or misplaced between reads shows up in the
    // comparison.
    for (int i = 0; content.size() < 300 * 1024; ++i)
        content += std::to_string(i) + ",";
    write_file(temp / "big", content);
    auto bytes = read_whole_file(temp / "big");
    ASSERT_TRUE(bytes) << bytes.error_text();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
}

TEST(FileIo, ReadsAFileWhoseStatusGivesNoSizeToItsEnd)
{
    // A proc file reports size zero, so read_all starts with an empty buffer and grows it through
    // probe reads until one returns zero.
    auto bytes = read_whole_file("/proc/self/status");
    ASSERT_TRUE(bytes) << bytes.error_text();
    std::string text(bytes->begin(), bytes->end());
    EXPECT_TRUE(text.starts_with("Name:")) << text;
    EXPECT_TRUE(text.ends_with("\n"));
}

TEST(FileIo, WritesThroughNoLinkAtThePathItself)
{
    trelvo::testing::ScopedTempDir temp;
    write_file(temp / "target", "kept");
    ASSERT_EQ(::symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
    EXPECT_EQ(write_whole_file(temp / "link", "x").error_text(), "Too many levels of symbolic links (os error 40)");
    EXPECT_EQ(read_file(temp / "target"), "kept");
}

} // namespace
} // namespace trelvo
