/*
 * Tests fs_read_dir, fs_mkdir and fs_remove against real storage built by StorageTest fixtures.
 * sort_listing is first checked on its own with tables of names. Each command is then run on
 * files, directories, links, pipes and unusual paths, and its answer is compared as exact text or
 * as JSON. Permission cases change modes and run the command through run_as_nobody, so the checks
 * apply to an unprivileged user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/create_dirs.h"
#include "fs/fs.h"
#include "fs/listing.h"
#include "fs/testing/storage_test_support.h"

namespace trelvo::fs {
namespace {

using testing::exists_no_follow;
using testing::is_directory;
using testing::make_link;
using trelvo::testing::read_file;

// Reduces entries to their names so orders can be compared as plain lists.
std::vector<std::string> names_of(const std::vector<FsDirEntry>& entries)
{
    std::vector<std::string> names;
    for (const FsDirEntry& entry : entries)
        names.push_back(entry.name);
    return names;
}

// Builds entries that are all regular files, so only the name can affect sorting.
std::vector<FsDirEntry> files_named(std::initializer_list<std::string> names)
{
    std::vector<FsDirEntry> entries;
    for (const std::string& name : names)
        entries.push_back({ .name = name, .is_directory = false, .is_file = true });
    return entries;
}

struct SortCase {
    std::string name;
    std::vector<FsDirEntry> listed;
    std::vector<std::string> sorted;
};

class SortListing : public ::testing::TestWithParam<SortCase> { };

TEST_P(SortListing, OrdersByTheLowercasedNameKeepingTiesInListingOrder)
{
    std::vector<FsDirEntry> entries = GetParam().listed;
    sort_listing(entries);
    EXPECT_EQ(names_of(entries), GetParam().sorted);
}

// "letter_case_ties" lowercases to b, a, a, b; the stable order keeps "A" before "a" and "b"
// before "B" as listed. In "code_point_order", "file10" precedes "file9" because '1' is below '9',
// and '1' and '_' sort before letters. The name beginning with byte 0xC3 comes last because that
// byte is above every ASCII byte.
INSTANTIATE_TEST_SUITE_P(Cases, SortListing,
    ::testing::ValuesIn(std::vector<SortCase> {
        { "letter_case_ties", files_named({ "b", "A", "a", "B" }), { "A", "a", "b", "B" } },
        { "code_point_order", files_named({ "file10", "file9", "File1", "_x", "Zeta", "1abc", "\xC3\xA4" }),
            { "1abc", "_x", "File1", "file10", "file9", "Zeta", "\xC3\xA4" } },
        { "prefix_first", files_named({ "ab", "A" }), { "A", "ab" } },
        { "dotted_names", files_named({ "b", ".hidden", "a" }), { ".hidden", "a", "b" } },
        { "empty", {}, {} },
    }),
    [](const auto& info) { return info.param.name; });

class ReadDir : public testing::StorageTest { };

// Links and the pipe are reported as neither directory nor file, so each entry's kind is its own,
// not that of what it leads to.
TEST_F(ReadDir, ListsEachEntrysOwnKindSorted)
{
    make_storage({ "b.txt", "A/", ".hidden" });
    make_link(stored("A"), stored("c_link_to_dir"));
    make_link(stored("b.txt"), stored("d_link_to_file"));
    make_link(stored("nowhere"), stored("e_dangling"));
    ASSERT_EQ(::mkfifo(stored("f_pipe").c_str(), 0600), 0);
    auto entries = fs_read_dir(app, "app", "");
    ASSERT_TRUE(entries) << entries.error_text();
    EXPECT_EQ(to_json(*entries),
        R"([{"name":".hidden","is_directory":false,"is_file":true},)"
        R"({"name":"A","is_directory":true,"is_file":false},)"
        R"({"name":"b.txt","is_directory":false,"is_file":true},)"
        R"({"name":"c_link_to_dir","is_directory":false,"is_file":false},)"
        R"({"name":"d_link_to_file","is_directory":false,"is_file":false},)"
        R"({"name":"e_dangling","is_directory":false,"is_file":false},)"
        R"({"name":"f_pipe","is_directory":false,"is_file":false}])");
}

// All four spellings, including one wrapped in blanks, resolve to the storage root.
TEST_F(ReadDir, TheRootPathsListTheStorageRoot)
{
    make_storage({ "x" });
    for (std::string path : { "", ".", "/", " ./ " }) {
        auto entries = fs_read_dir(app, "app", path);
        ASSERT_TRUE(entries) << path << ": " << entries.error_text();
        EXPECT_EQ(names_of(*entries), std::vector<std::string> { "x" }) << path;
    }
}

TEST_F(ReadDir, AnAppThatStoredNothingListsNothing)
{
    // An app with no storage yet lists nothing, and the call leaves its root directory in place.
    auto entries = fs_read_dir(app, "fresh", "");
    ASSERT_TRUE(entries) << entries.error_text();
    EXPECT_TRUE(entries->empty());
    EXPECT_TRUE(is_directory(root("fresh")));
}

TEST_F(ReadDir, ALinksOwnPathListsTheDirectoryItLeadsTo)
{
    make_storage({ "d/", "d/inner" });
    make_link(stored("d"), stored("link"));
    auto entries = fs_read_dir(app, "app", "link");
    ASSERT_TRUE(entries) << entries.error_text();
    EXPECT_EQ(names_of(*entries), std::vector<std::string> { "inner" });
}

TEST_F(ReadDir, NamesThatAreNotUtf8GetReplacementCharacters)
{
    // The literal is split because a hex escape takes every following hex digit, and "b" would
    // otherwise join "\xFF".
    make_storage({ "a\xFF"
                   "b" });
    auto entries = fs_read_dir(app, "app", "");
    ASSERT_TRUE(entries) << entries.error_text();
    // Split for the same reason, since "b" would otherwise extend "\xBD".
    EXPECT_EQ(names_of(*entries),
        std::vector<std::string> { "a\xEF\xBF\xBD"
                                   "b" });
}

struct ReadDirFailure {
    std::string name;
    std::string path;
    std::string error;
};

// Every failure message quotes the path as given, blanks and backslashes included.
class ReadDirFails : public testing::StorageTest, public ::testing::WithParamInterface<ReadDirFailure> { };

TEST_P(ReadDirFails, NamingThePathAsGiven)
{
    make_storage({ "f", "d/" });
    make_link(stored("missing"), stored("dangling"));
    auto entries = fs_read_dir(app, "app", GetParam().path);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error_text(), GetParam().error);
}

// "nul" needs the two-argument string constructor, because a plain literal stops at the NUL. The
// expected text is the 21 characters of "Directory not found: " plus 'd' and the NUL, 23 in all. A
// dangling link and a path below a file both read as not found.
INSTANTIATE_TEST_SUITE_P(Cases, ReadDirFails,
    ::testing::ValuesIn(std::vector<ReadDirFailure> {
        { "file", "f", "Not a directory: f" },
        { "file_with_blanks", " f ", "Not a directory:  f " },
        { "missing", "missing", "Directory not found: missing" },
        { "missing_with_backslash", "d\\missing", "Directory not found: d\\missing" },
        { "dangling_link", "dangling", "Directory not found: dangling" },
        { "below_a_file", "f/x", "Directory not found: f/x" },
        { "nul", std::string("d\0", 2), std::string("Directory not found: d\0", 23) },
        { "escape", "..", "Path escapes the app data directory." },
    }),
    [](const auto& info) { return info.param.name; });

// With mode 0311, others may search "unreadable" but not read it, so opening the listing is
// denied. With mode 0700, others cannot search "unsearchable", so the status of its inner
// directory cannot be had and reads as not found. Opening temp to 0755 lets nobody reach the
// storage at all.
TEST_F(ReadDir, PermissionFailuresReachAnUnprivilegedUser)
{
    make_storage({ "unreadable/", "unsearchable/", "unsearchable/inner/" });
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(stored("unreadable").c_str(), 0311), 0);
    ASSERT_EQ(::chmod(stored("unsearchable").c_str(), 0700), 0);
    std::string answer = testing::run_as_nobody([&] {
        return testing::outcome(fs_read_dir(app, "app", "unreadable")) + "|"
            + testing::outcome(fs_read_dir(app, "app", "unsearchable/inner"));
    });
    EXPECT_EQ(answer, "Permission denied (os error 13)|Directory not found: unsearchable/inner");
}

struct MkdirCase {
    std::string name;
    std::string path;
    bool recursive;
    std::string outcome;
};

// The storage holds the file "f" and the directory "d".
class Mkdir : public testing::StorageTest, public ::testing::WithParamInterface<MkdirCase> { };

// Reading "f" afterwards checks that no case has overwritten the existing file.
TEST_P(Mkdir, AnswersAndCreates)
{
    make_storage({ "f", "d/" });
    const MkdirCase& c = GetParam();
    EXPECT_EQ(testing::outcome(fs_mkdir(app, "app", c.path, c.recursive)), c.outcome);
    EXPECT_EQ(read_file(stored("f")), "content of f");
}

// The empty path names the storage root, which already exists, so only the recursive form succeeds
// there. The recursive form still fails on an existing file and below a file.
INSTANTIATE_TEST_SUITE_P(Cases, Mkdir,
    ::testing::ValuesIn(std::vector<MkdirCase> {
        { "new_one", "n", false, "ok" },
        { "new_one_recursive", "n", true, "ok" },
        { "missing_parent", "a/b/c", false, "No such file or directory (os error 2)" },
        { "existing_directory", "d", false, "File exists (os error 17)" },
        { "existing_directory_recursive", "d", true, "ok" },
        { "existing_file", "f", false, "File exists (os error 17)" },
        { "existing_file_recursive", "f", true, "File exists (os error 17)" },
        { "below_a_file", "f/x", false, "Not a directory (os error 20)" },
        { "further_below_a_file_recursive", "f/x/y", true, "Not a directory (os error 20)" },
        { "storage_root", "", false, "File exists (os error 17)" },
        { "storage_root_recursive", "", true, "ok" },
        { "nul", std::string("n\0", 2), false, "file name contained an unexpected NUL byte" },
        { "nul_recursive", std::string("n\0", 2), true, "file name contained an unexpected NUL byte" },
        { "escape", "../n", true, "Path escapes the app data directory." },
    }),
    [](const auto& info) { return info.param.name; });

class MkdirCommand : public testing::StorageTest { };

TEST_F(MkdirCommand, RecursiveCreatesEveryLevelAndPlainCreatesNone)
{
    ASSERT_TRUE(fs_mkdir(app, "app", "a/b/c", true));
    EXPECT_TRUE(is_directory(stored("a/b/c")));
    // The second app has no parent for "a/b/c", and the plain form fails without creating any
    // level of it.
    EXPECT_FALSE(fs_mkdir(app, "app2", "a/b/c", false));
    EXPECT_FALSE(exists_no_follow(root("app2") + "/a"));
}

TEST_F(MkdirCommand, PermissionDeniedReachesAnUnprivilegedUser)
{
    make_storage({});
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    std::string answer = testing::run_as_nobody([&] { return testing::outcome(fs_mkdir(app, "app", "x/y", true)); });
    EXPECT_EQ(answer, "Permission denied (os error 13)");
}

class Remove : public testing::StorageTest { };

// A path with a NUL byte also answers success here, while fs_mkdir refuses the same path.
TEST_F(Remove, AMissingPathIsNothingToRemove)
{
    EXPECT_TRUE(fs_remove(app, "app", "missing", false));
    EXPECT_TRUE(fs_remove(app, "app", "missing", true));
    EXPECT_TRUE(fs_remove(app, "app", std::string("x\0", 2), true));
}

TEST_F(Remove, RemovesAFileWhateverRecursiveSays)
{
    make_storage({ "a", "b" });
    ASSERT_EQ(::mkfifo(stored("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(fs_remove(app, "app", "a", false));
    EXPECT_TRUE(fs_remove(app, "app", "b", true));
    EXPECT_TRUE(fs_remove(app, "app", "pipe", false));
    EXPECT_FALSE(exists_no_follow(stored("a")));
    EXPECT_FALSE(exists_no_follow(stored("b")));
    EXPECT_FALSE(exists_no_follow(stored("pipe")));
}

TEST_F(Remove, ANonEmptyDirectoryNeedsRecursive)
{
    make_storage({ "d/", "d/e/", "d/e/f", "empty/" });
    EXPECT_EQ(fs_remove(app, "app", "d", false).error_text(), "Directory not empty (os error 39)");
    EXPECT_EQ(read_file(stored("d/e/f")), "content of d/e/f");
    EXPECT_TRUE(fs_remove(app, "app", "empty", false));
    EXPECT_FALSE(exists_no_follow(stored("empty")));
    EXPECT_TRUE(fs_remove(app, "app", "d", true));
    EXPECT_FALSE(exists_no_follow(stored("d")));
}

// The plain form fails because the root is not empty. After the recursive removal the root itself
// is gone, and the next listing brings it back empty.
TEST_F(Remove, TheEmptyPathRemovesTheWholeStorageWhichComesBackEmpty)
{
    make_storage({ "a/", "a/b", "c" });
    EXPECT_EQ(fs_remove(app, "app", "", false).error_text(), "Directory not empty (os error 39)");
    ASSERT_TRUE(fs_remove(app, "app", "", true));
    EXPECT_FALSE(exists_no_follow(root()));
    auto entries = fs_read_dir(app, "app", "");
    ASSERT_TRUE(entries) << entries.error_text();
    EXPECT_TRUE(entries->empty());
}

// The link resolves to "f", which is removed. The now-dangling link has no readable status, so the
// second call succeeds and leaves the link in place.
TEST_F(Remove, ALinkToAFileRemovesTheFileAndLeavesTheLinkDangling)
{
    make_storage({ "f" });
    make_link(stored("f"), stored("link"));
    ASSERT_TRUE(fs_remove(app, "app", "link", false));
    EXPECT_FALSE(exists_no_follow(stored("f")));
    EXPECT_TRUE(exists_no_follow(stored("link")));
    EXPECT_TRUE(fs_remove(app, "app", "link", true));
    EXPECT_TRUE(exists_no_follow(stored("link")));
}

// Links inside the tree are removed as links, so files outside the storage and the kept directory
// survive.
TEST_F(Remove, ATreeRemovalRemovesLinksAsLinksAndLeavesWhatTheyLeadToUntouched)
{
    make_storage({ "keep/", "keep/kept", "tree/", "tree/sub/", "tree/sub/file" });
    ASSERT_TRUE(create_dir_all(temp / "outside/inner"));
    trelvo::testing::write_file(temp / "outside/inner/secret", "secret");
    make_link(temp / "outside", stored("tree/sub/to_outside"));
    make_link(temp / "outside/inner/secret", stored("tree/to_outside_file"));
    make_link(stored("keep"), stored("tree/to_kept_dir"));
    make_link("nowhere", stored("tree/dangling"));
    ASSERT_TRUE(fs_remove(app, "app", "tree", true));
    EXPECT_FALSE(exists_no_follow(stored("tree")));
    EXPECT_EQ(read_file(temp / "outside/inner/secret"), "secret");
    EXPECT_EQ(read_file(stored("keep/kept")), "content of keep/kept");
}

// Running as nobody, the tree removal is denied, and so is removing the file on its own; the file
// keeps its content.
TEST_F(Remove, PermissionDeniedEndsATreeRemovalAndKeepsTheRest)
{
    make_storage({ "tree/", "tree/locked/", "tree/locked/file" });
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    std::string answer = testing::run_as_nobody([&] {
        return testing::outcome(fs_remove(app, "app", "tree", true)) + "|"
            + testing::outcome(fs_remove(app, "app", "tree/locked/file", false));
    });
    EXPECT_EQ(answer, "Permission denied (os error 13)|Permission denied (os error 13)");
    EXPECT_EQ(read_file(stored("tree/locked/file")), "content of tree/locked/file");
}

} // namespace
} // namespace trelvo::fs
