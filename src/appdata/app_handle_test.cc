/*
 * Tests apps_dir through a handle with a fixed data-directory result: creation of missing parents,
 * creation again on each call, a file in the way, and the stop without a data directory.
 */
#include "appdata/app_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo::appdata {
namespace {

// Hands back the same stored result on every data_dir call.
class FixedDataDir final : public AppHandle {
public:
    explicit FixedDataDir(Result<std::string> dir)
        : m_dir(std::move(dir))
    {
    }
    Result<std::string> data_dir() const override { return m_dir; }

private:
    Result<std::string> m_dir;
};

bool is_directory(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(AppsDir, CreatesTheDirectoryWithEveryMissingParent)
{
    testing::ScopedTempDir temp;
    FixedDataDir app(temp / "share/com.trelvo.desktop");
    EXPECT_EQ(apps_dir(app), temp / "share/com.trelvo.desktop/apps");
    EXPECT_TRUE(is_directory(temp / "share/com.trelvo.desktop/apps"));
}

TEST(AppsDir, CreatesItAgainOnEveryCall)
{
    testing::ScopedTempDir temp;
    FixedDataDir app(temp.path());
    EXPECT_EQ(apps_dir(app), temp / "apps");
    // The directory is removed between calls, so the second call must make it again.
    ASSERT_EQ(::rmdir((temp / "apps").c_str()), 0);
    EXPECT_EQ(apps_dir(app), temp / "apps");
    EXPECT_TRUE(is_directory(temp / "apps"));
}

TEST(AppsDir, IgnoresAFileStandingWhereTheDirectoryBelongs)
{
    testing::ScopedTempDir temp;
    testing::write_file(temp / "apps", "not a directory");
    FixedDataDir app(temp.path());
    EXPECT_EQ(apps_dir(app), temp / "apps");
    // The file in the way is left as it was, and the path is returned regardless.
    EXPECT_EQ(testing::read_file(temp / "apps"), "not a directory");
}

TEST(AppsDirDeathTest, StopsTheProgramWithoutADataDirectory)
{
    FixedDataDir app(Error("no home directory found"));
    // The anchored pattern requires standard error to be exactly that one line.
    EXPECT_EXIT(
        apps_dir(app), ::testing::ExitedWithCode(101), "^no app data directory available: no home directory found\n$");
}

} // namespace
} // namespace trelvo::appdata
