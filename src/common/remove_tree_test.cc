#include "common/remove_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/child_answer.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

using testing::ScopedTempDir;

bool exists_no_follow(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// tree/ holds files, nested directories and links that lead out of it: to a
// directory and a file outside, and nowhere.
class RemoveTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* dir : { "outside", "tree", "tree/a", "tree/a/b", "tree/empty" })
            ASSERT_EQ(::mkdir((temp / dir).c_str(), 0777), 0) << dir;
        testing::write_file(temp / "outside/kept", "kept");
        testing::write_file(temp / "tree/file", "x");
        testing::write_file(temp / "tree/a/b/deep", "y");
        ASSERT_EQ(::symlink((temp / "outside").c_str(), (temp / "tree/a/to_dir").c_str()), 0);
        ASSERT_EQ(::symlink((temp / "outside/kept").c_str(), (temp / "tree/to_file").c_str()), 0);
        ASSERT_EQ(::symlink((temp / "nowhere").c_str(), (temp / "tree/dangling").c_str()), 0);
        ASSERT_EQ(::mkfifo((temp / "tree/a/fifo").c_str(), 0666), 0);
    }

    ScopedTempDir temp;
};

TEST_F(RemoveTree, RemovesEverythingAndFollowsNoLink)
{
    auto removed = remove_tree(temp / "tree");
    ASSERT_TRUE(removed) << removed.error_text();
    EXPECT_FALSE(exists_no_follow(temp / "tree"));
    EXPECT_EQ(testing::read_file(temp / "outside/kept"), "kept");
}

TEST_F(RemoveTree, RemovesALinkThatLeadsOutAsALink)
{
    ASSERT_TRUE(remove_tree(temp / "tree/a"));
    EXPECT_FALSE(exists_no_follow(temp / "tree/a"));
    EXPECT_TRUE(exists_no_follow(temp / "tree/file"));
    EXPECT_EQ(testing::names_in(temp / "outside"), std::set<std::string> { "kept" });
}

struct RefusalCase {
    std::string name;
    std::string relative;
    std::string error;
};

class RemoveTreeRefusal : public RemoveTree, public ::testing::WithParamInterface<RefusalCase> { };

// Only a directory is removed; a link to one is not entered.
TEST_P(RemoveTreeRefusal, AnswersTheSystemsErrorAndTouchesNothing)
{
    auto removed = remove_tree(temp / GetParam().relative);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error_text(), GetParam().error);
    EXPECT_EQ(testing::read_file(temp / "outside/kept"), "kept");
    EXPECT_TRUE(exists_no_follow(temp / "tree/file"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveTreeRefusal,
    ::testing::ValuesIn(std::vector<RefusalCase> {
        { "missing", "missing", "No such file or directory (os error 2)" },
        { "a_file", "tree/file", "Not a directory (os error 20)" },
        { "a_link_to_a_directory", "tree/a/to_dir", "Not a directory (os error 20)" },
        { "a_link_with_a_trailing_slash", "tree/a/to_dir/", "Not a directory (os error 20)" },
        { "a_link_with_trailing_slashes", "tree/a/to_dir///", "Not a directory (os error 20)" },
        { "the_dot_below_a_link", "tree/a/to_dir/.", "Invalid argument (os error 22)" },
        { "the_dot_below_a_directory", "tree/.", "Invalid argument (os error 22)" },
        { "nul_byte", std::string("tree\0x", 6), "file name contained an unexpected NUL byte" },
    }),
    [](const auto& info) { return info.param.name; });

// The directory above needs only to be searchable, as for any path: a user who may
// not list it still removes a tree of theirs inside it.
TEST_F(RemoveTree, ATreeInADirectoryThatCannotBeListedIsRemoved)
{
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((temp / "hidden").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((temp / "hidden/mine").c_str(), 0777), 0);
    testing::write_file(temp / "hidden/mine/file", "x");
    // The tree is the unprivileged user's; the directory above may be searched and
    // written by everybody, but listed by nobody else.
    ASSERT_EQ(::chown((temp / "hidden/mine").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((temp / "hidden/mine/file").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((temp / "hidden").c_str(), 0733), 0);
    std::string answer = testing::run_as_nobody([&]() -> std::string {
        auto removed = remove_tree(temp / "hidden/mine");
        return removed ? "removed" : removed.error_text();
    });
    EXPECT_EQ(answer, "removed");
    EXPECT_FALSE(exists_no_follow(temp / "hidden/mine"));
}

} // namespace
} // namespace trelvo
