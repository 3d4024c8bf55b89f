/*
 * Tests confine against a directory tree built in a temporary directory: a root holding a file, a
 * subdirectory, and links that point inside, outside, nowhere and to themselves, beside an outside
 * directory. Each case gives a path below the temporary directory and expects a real path with its
 * existence flag, "outside" for an absent answer, or an exact error text. Expected paths are built
 * on the resolved temporary directory, since confine returns real paths.
 */
#include "common/confine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/real_path.h"
#include "testing/long_real_path.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

using trelvo::testing::ScopedTempDir;

struct ConfineCase {
    std::string name;
    std::string path; // below the temporary directory; "LONG" stands for the long way out
    // The answer with "T" for the real temporary directory, "outside", or "error: "
    // and the error text.
    std::string expected;
    // The expected ConfinedPath::exists; not checked for the outside and error cases.
    bool exists;
};

// root/file, root/sub/, root/in -> sub, root/out -> ../outside, root/dangling -> /nowhere,
// root/loop -> loop, and a short way out whose real form is longer than PATH_MAX.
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
        ASSERT_EQ(::symlink("loop", (m_temp / "root/loop").c_str()), 0);
        // Kept as text so that cases can splice it in where they write LONG.
        m_long_way = testing::make_long_way(m_temp / "root", m_temp / "outside");
    }

    ScopedTempDir m_temp;
    std::string m_long_way;
};

TEST_P(Confine, JudgesAPathOrItsDeepestExistingAncestor)
{
    const ConfineCase& c = GetParam();
    // Expected answers are built on the resolved temporary directory, since confine returns real
    // paths.
    std::string real_temp = *real_path(m_temp.path());
    std::string real_root = real_temp + "/root";
    std::string path = c.path;
    if (auto at = path.find("LONG"); at != std::string::npos)
        path.replace(at, 4, m_long_way);
    // `base` is the unresolved root, so the ancestor search stops below the temporary directory.
    auto confined = confine(RootPath(real_root), m_temp / path, m_temp / "root");
    if (c.expected.starts_with("error: ")) {
        ASSERT_FALSE(confined) << (*confined ? (*confined)->real : "outside");
        EXPECT_EQ("error: " + confined.error_text(), c.expected);
        return;
    }
    ASSERT_TRUE(confined) << confined.error_text();
    if (c.expected == "outside") {
        EXPECT_FALSE(*confined) << (*confined)->real;
        return;
    }
    ASSERT_TRUE(*confined);
    std::string expected = c.expected;
    // A leading 'T' is replaced by the real temporary directory, and any other first character by
    // the unresolved one.
    expected.replace(0, 1, c.expected[0] == 'T' ? real_temp : m_temp.path());
    EXPECT_EQ((*confined)->real, expected);
    EXPECT_EQ((*confined)->exists, c.exists);
}

// A link inside counts as existing and reports its target. A link out is absent whether or not a
// name below it exists. A dangling link, or a file used as a directory, counts as missing and is
// judged by its real parent.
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
    { "AFileOnTheWayCountsAsMissing", "root/file/new", "T/root/file/new", false },
    // Failures that do not mean "missing" say nothing of where the path leads.
    { "ARealFormLongerThanPathMax", "root/LONG", "error: File name too long (os error 36)", false },
    { "MissingBelowALongRealForm", "root/LONG/new", "error: File name too long (os error 36)", false },
    { "ALinkLoop", "root/loop", "error: Too many levels of symbolic links (os error 40)", false },
    { "MissingBelowALinkLoop", "root/loop/new", "error: Too many levels of symbolic links (os error 40)", false },
    { "ANulByte", std::string("root/a\0b", 8), "error: file name contained an unexpected NUL byte", false },
    // Below a missing name, ".." climbs from nowhere known.
    { "ClimbingOutBelowAMissingName", "root/nope/../../outside/x", "outside", false },
    { "ClimbingBelowAMissingName", "root/nope/../new", "outside", false },
    { "ClimbingBelowAFile", "root/file/../new", "outside", false },
    { "ClimbingThroughExistingNames", "root/sub/../new", "T/root/new", false },
};

INSTANTIATE_TEST_SUITE_P(Paths, Confine, ::testing::ValuesIn(kCases), [](const auto& info) { return info.param.name; });

// With no existing ancestor up to `base`, the search stops at the temporary directory, outside
// `base`, and the path comes back unresolved and not existing; a climb through missing names is
// still refused.
TEST(ConfineTest, APathOfWhichNothingExistsUpToTheBaseIsTakenAsItStands)
{
    ScopedTempDir temp;
    std::string root = temp / "missing-root";
    auto confined = confine(RootPath(root), root + "/a/b", root);
    ASSERT_TRUE(confined && *confined);
    EXPECT_EQ((*confined)->real, root + "/a/b");
    EXPECT_FALSE((*confined)->exists);
    auto climbing = confine(RootPath(root), root + "/a/../../x", root);
    ASSERT_TRUE(climbing);
    EXPECT_FALSE(*climbing) << "a climb through missing names is refused";
}

} // namespace
} // namespace trelvo
