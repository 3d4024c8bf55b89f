/*
 * Checks where ScopedTempDir puts its directories and with what mode. The fixture builds an outer
 * directory everyone may enter, holding "closed" (mode 0700), which in turn holds a world-writable
 * "tmp". Each test sets TMPDIR for its own scope before making a second directory. Whether user
 * 65534 may enter the result is decided in a forked child that drops to that user and reports
 * access(X_OK) through its exit status.
 */
#include "testing/scoped_temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <gtest/gtest.h>

#include "testing/child_process.h"

namespace trelvo::testing {
namespace {

// Sets TMPDIR for the life of the object, then puts back what was there.
class TmpdirSetTo {
public:
    explicit TmpdirSetTo(const std::string& value)
    {
        // The old value is copied into m_old before setenv, which may replace the string getenv
        // pointed at.
        if (const char* old = ::getenv("TMPDIR"))
            m_old = old;
        ::setenv("TMPDIR", value.c_str(), 1);
    }
    ~TmpdirSetTo()
    {
        if (m_old)
            ::setenv("TMPDIR", m_old->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

// Whether a child that dropped to user and group 65534 may enter `path`.
bool nobody_may_enter(const std::string& path)
{
    Child child = Child::start({}, [&] {
        become_unprivileged_user();
        ::_exit(::access(path.c_str(), X_OK) == 0 ? 0 : 1);
    });
    return child.wait().exit_status == 0;
}

class ScopedTempDirBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(outer.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((outer / "closed").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((outer / "closed/tmp").c_str(), 0777), 0);
    }

    ScopedTempDir outer;
};

TEST_F(ScopedTempDirBase, IsTmpdirWhenEveryUserMayEnterIt)
{
    TmpdirSetTo tmpdir(outer.path());
    ScopedTempDir temp;
    // Everything before the last slash is the base directory that mkdtemp made the new name in.
    EXPECT_EQ(temp.path().substr(0, temp.path().rfind('/')), outer.path());
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    EXPECT_TRUE(nobody_may_enter(temp.path()));
}

// Tests hand their directories to children that dropped their user id.
TEST_F(ScopedTempDirBase, IsTmpWhenTmpdirLiesWhereOnlyItsOwnerMayEnter)
{
    TmpdirSetTo tmpdir(outer / "closed/tmp");
    ScopedTempDir temp;
    EXPECT_EQ(temp.path().substr(0, temp.path().rfind('/')), "/tmp");
    // The new directory starts at mode 0700, so it is opened first; only the path above it is
    // under test.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    EXPECT_TRUE(nobody_may_enter(temp.path()));
}

TEST_F(ScopedTempDirBase, IsOnlyItsOwnersUntilATestOpensIt)
{
    ScopedTempDir temp;
    struct stat info { };
    ASSERT_EQ(::stat(temp.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_FALSE(nobody_may_enter(temp.path()));
}

} // namespace
} // namespace trelvo::testing
