#include "common/confine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/real_path.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

using trelvo::testing::ScopedTempDir;

struct ConfineCase {
    std::string name;
    std::string path; // below the temporary directory
    // The answer with "T" for the real temporary directory, or "outside".
    std::string expected;
    bool exists;
};

// root/file, root/sub/, root/in -> sub, root/out -> ../outside, root/dangling -> /nowhere.
class Confine : public ::testing::TestWithParam<ConfineCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir((m_temp / "root").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((m_temp / "root/sub").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((m_temp / "outside").c_str(), 0700), 0);
        testing::write_file(m_temp / "root/file", "x");
        ASSERT_EQ(::symlink("sub", (m_temp / "root/in").c_str()), 0);
        ASSERT_EQ(::symlink("../outside", (m_temp / "root/out").c_str()), 0);
        ASSERT_EQ(::symlink("/nowhere-at-all", (m_temp / "root/dangling").c_str()), 0);
    }

    ScopedTempDir m_temp;
};

TEST_P(Confine, JudgesAPathOrItsDeepestExistingAncestor)
{
    const ConfineCase& c = GetParam();
    std::string real_temp = *real_path(m_temp.path());
    std::string real_root = real_temp + "/root";
    auto confined = confine(RootPath(real_root), m_temp / c.path, m_temp / "root");
    if (c.expected == "outside") {
        EXPECT_FALSE(confined) << confined->real;
        return;
    }
    ASSERT_TRUE(confined);
    std::string expected = c.expected;
    expected.replace(0, 1, c.expected[0] == 'T' ? real_temp : m_temp.path());
    EXPECT_EQ(confined->real, expected);
    EXPECT_EQ(confined->exists, c.exists);
}

const ConfineCase kCases[] = {
    { "ExistingFile", "root/file", "T/root/file", true },
    { "TheRootItself", "root", "T/root", true },
    { "Missing", "root/new/deeper", "T/root/new/deeper", false },
    { "ThroughALinkInside", "root/in/new", "T/root/sub/new", false },
    { "ALinkInsideItself", "root/in", "T/root/sub", true },
    { "ALinkOut", "root/out", "outside", false },
    { "MissingBelowALinkOut", "root/out/new", "outside", false },
    { "ADanglingLinkCountsAsMissing", "root/dangling", "T/root/dangling", false },
    { "BelowADanglingLink", "root/dangling/x", "T/root/dangling/x", false },
    { "DoubledSlashes", "root//new", "T/root/new", false },
};

INSTANTIATE_TEST_SUITE_P(Paths, Confine, ::testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

TEST(ConfineTest, APathOfWhichNothingExistsUpToTheBaseIsTakenAsItStands)
{
    ScopedTempDir temp;
    std::string root = temp / "missing-root";
    auto confined = confine(RootPath(root), root + "/a/b", root);
    ASSERT_TRUE(confined);
    EXPECT_EQ(confined->real, root + "/a/b");
    EXPECT_FALSE(confined->exists);
}

} // namespace
} // namespace trelvo
