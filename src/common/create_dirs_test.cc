/*
 * Each test runs create_dir_all in a fresh temporary directory: nested creation and repeated
 * calls, the system's own error texts when a file stands in the way, and refusal of a path that
 * holds a NUL byte.
 */
#include "common/create_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

using testing::ScopedTempDir;

bool is_dir(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(CreateDirAll, CreatesEveryMissingParent)
{
    ScopedTempDir temp;
    ASSERT_TRUE(create_dir_all(temp / "a/b/c"));
    EXPECT_TRUE(is_dir(temp / "a/b/c"));
    // The second mkdir fails with EEXIST rather than ENOENT, so no parent is tried, and
    // is_directory turns that failure into success.
    EXPECT_TRUE(create_dir_all(temp / "a/b/c")) << "an existing directory is success";
    EXPECT_TRUE(create_dir_all(temp / "a/b/c/")) << "a trailing slash changes nothing";
}

TEST(CreateDirAll, ReportsTheSystemsErrorNumbers)
{
    ScopedTempDir temp;
    testing::write_file(temp / "file", "x");
    auto here = create_dir_all(temp / "file");
    ASSERT_FALSE(here);
    EXPECT_EQ(here.error_text(), "File exists (os error 17)");
    // mkdir reports ENOTDIR at once because a component is a regular file, so no parent is tried.
    auto below = create_dir_all(temp / "file/sub/deeper");
    ASSERT_FALSE(below);
    EXPECT_EQ(below.error_text(), "Not a directory (os error 20)");
}

TEST(CreateDirAll, RefusesANulByte)
{
    ScopedTempDir temp;
    // The length constructor keeps the embedded NUL, where a plain literal would end at it.
    auto refused = create_dir_all(temp.path() + std::string("/a\0b", 4));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "file name contained an unexpected NUL byte");
    EXPECT_FALSE(is_dir(temp / "a"));
}

} // namespace
} // namespace trelvo
