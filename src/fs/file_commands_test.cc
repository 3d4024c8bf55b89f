/*
 * Tests the four whole-file commands against a temporary storage that the StorageTest fixture
 * prepares, checking stored bytes directly through stored() and read_file. They cover byte-exact
 * round trips, empty files, truncation, parent creation, file modes and UTF-8 text. Parameterised
 * suites pin the exact error text for bad UTF-8, bad paths, non-regular files and links. Cases
 * that could block run in a child process with an alarm, and permission cases run as an
 * unprivileged user so that the system's refusals reach the commands.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "common/create_dirs.h"
#include "fs/fs.h"
#include "fs/testing/storage_test_support.h"

namespace trelvo::fs {
namespace {

using trelvo::testing::read_file;
using trelvo::testing::write_file;

class FileCommands : public testing::StorageTest { };

TEST_F(FileCommands, WritesAndReadsBackEveryByte)
{
    // Every byte value 0 to 255 once, so a lost, altered or reordered byte shows in the
    // comparison.
    std::vector<uint8_t> data;
    for (int value = 0; value < 256; ++value)
        data.push_back(static_cast<uint8_t>(value));
    ASSERT_TRUE(fs_write_file(app, "app", "all.bin", data));
    auto read = fs_read_file(app, "app", "all.bin");
    ASSERT_TRUE(read) << read.error_text();
    EXPECT_EQ(*read, data);
}

TEST_F(FileCommands, AnEmptyFileReadsAsNothing)
{
    // An empty vector still creates the file, and both read commands return empty results rather
    // than an error.
    ASSERT_TRUE(fs_write_file(app, "app", "empty", {}));
    EXPECT_EQ(read_file(stored("empty")), "");
    EXPECT_EQ(*fs_read_file(app, "app", "empty"), std::vector<uint8_t> {});
    EXPECT_EQ(*fs_read_text(app, "app", "empty"), "");
}

TEST_F(FileCommands, AWriteReplacesTheWholeContent)
{
    // The old content is longer than the new, so any tail left behind by a write without
    // truncation would show.
    make_storage({});
    write_file(stored("f"), "0123456789");
    ASSERT_TRUE(fs_write_file(app, "app", "f", { 1, 2, 3 }));
    EXPECT_EQ(read_file(stored("f")), "\x01\x02\x03");
}

TEST_F(FileCommands, AWriteCreatesTheMissingDirectoriesAbove)
{
    // Neither "a" nor "a/b" exists beforehand; the write makes both.
    ASSERT_TRUE(fs_write_file(app, "app", "a/b/c.bin", { 7 }));
    EXPECT_TRUE(testing::is_directory(stored("a/b")));
    EXPECT_EQ(read_file(stored("a/b/c.bin")), "\x07");
}

TEST_F(FileCommands, ATrailingSlashWritesTheFileItself)
{
    // The trailing slash does not make the path a directory: the file "notes" is written.
    ASSERT_TRUE(fs_write_text(app, "app", "notes/", "n"));
    EXPECT_EQ(read_file(stored("notes")), "n");
}

TEST_F(FileCommands, ANewFileGetsModeSixSixSixLessTheUmask)
{
    // With umask 022 a new file gets 0666 & ~022 = 0644. The mask is restored before any
    // assertion, so a failure cannot leave the process with a changed mask.
    mode_t old_mask = ::umask(022);
    auto written = fs_write_text(app, "app", "mode", "x");
    ::umask(old_mask);
    ASSERT_TRUE(written);
    struct stat info { };
    ASSERT_EQ(::stat(stored("mode").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(FileCommands, TextIsStoredAsItsUtf8BytesUnchanged)
{
    // A byte order mark, a CRLF line end and a four-byte sequence, all expected back unchanged
    // from both the raw file and fs_read_text.
    const std::string text = "\xEF\xBB\xBF"
                             "caf\xC3\xA9\r\nline 2 \xF0\x9F\x98\x80\n";
    ASSERT_TRUE(fs_write_text(app, "app", "t.txt", text));
    EXPECT_EQ(read_file(stored("t.txt")), text);
    EXPECT_EQ(*fs_read_text(app, "app", "t.txt"), text);
    ASSERT_TRUE(fs_write_text(app, "app", "e.txt", "\xC3\xA9"));
    EXPECT_EQ(*fs_read_file(app, "app", "e.txt"), (std::vector<uint8_t> { 0xC3, 0xA9 }));
}

struct Utf8Case {
    std::string name;
    std::string bytes;
    std::string error;
};

class ReadTextRefuses : public testing::StorageTest, public ::testing::WithParamInterface<Utf8Case> { };

TEST_P(ReadTextRefuses, BytesThatAreNotUtf8)
{
    make_storage({});
    write_file(stored("t"), GetParam().bytes);
    auto text = fs_read_text(app, "app", "t");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error_text(), GetParam().error);
}

// The expected text gives the index where valid bytes end and the bad sequence's length. Example:
// in "ab\xED\xA0\x80" the first two bytes are valid, so the error starts at index 2 with a
// one-byte sequence; a sequence cut short by the end of input reports no length.
INSTANTIATE_TEST_SUITE_P(Cases, ReadTextRefuses,
    ::testing::ValuesIn(std::vector<Utf8Case> {
        { "ff_after_hello", "Hello\xFF", "invalid utf-8 sequence of 1 bytes from index 5" },
        { "broken_three_byte", "\xE2\x82\x28", "invalid utf-8 sequence of 2 bytes from index 0" },
        { "cut_at_end", "\xE2\x82", "incomplete utf-8 byte sequence from index 0" },
        { "overlong", "\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0" },
        { "surrogate", "ab\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 2" },
        { "four_byte_cut", "x\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 1" },
    }),
    [](const auto& info) { return info.param.name; });

struct FailureCase {
    std::string name;
    std::string path;
    std::string error;
};

// The storage holds the file "f" and the directory "d".
class ReadFails : public testing::StorageTest, public ::testing::WithParamInterface<FailureCase> { };

// Both read commands must give the same text, since fs_read_text returns fs_read_file's error
// unchanged.
TEST_P(ReadFails, WithItsText)
{
    make_storage({ "f", "d/" });
    auto bytes = fs_read_file(app, "app", GetParam().path);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error_text(), GetParam().error);
    auto text = fs_read_text(app, "app", GetParam().path);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error_text(), GetParam().error);
}

// The empty path and "." both reach the storage root itself, so they fail as a directory would.
INSTANTIATE_TEST_SUITE_P(Cases, ReadFails,
    ::testing::ValuesIn(std::vector<FailureCase> {
        { "missing", "missing", "No such file or directory (os error 2)" },
        { "directory", "d", "Is a directory (os error 21)" },
        { "empty_path", "", "Is a directory (os error 21)" },
        { "dot", ".", "Is a directory (os error 21)" },
        { "below_a_file", "f/x", "Not a directory (os error 20)" },
        { "nul", std::string("f\0", 2), "file name contained an unexpected NUL byte" },
        { "escape", "../x", "Path escapes the app data directory." },
    }),
    [](const auto& info) { return info.param.name; });

class WriteFails : public testing::StorageTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(WriteFails, WithItsText)
{
    make_storage({ "f", "d/" });
    auto written = fs_write_file(app, "app", GetParam().path, { 1 });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error_text(), GetParam().error);
    auto text_written = fs_write_text(app, "app", GetParam().path, "x");
    ASSERT_FALSE(text_written);
    EXPECT_EQ(text_written.error_text(), GetParam().error);
    // Whatever the failure, the existing file "f" keeps the content that make_storage gave it.
    EXPECT_EQ(read_file(stored("f")), "content of f");
}

// The write creates missing parents first, so "f" as a direct parent fails with EEXIST, while a
// path one level deeper fails with ENOTDIR on passing through "f".
INSTANTIATE_TEST_SUITE_P(Cases, WriteFails,
    ::testing::ValuesIn(std::vector<FailureCase> {
        { "directory", "d", "Is a directory (os error 21)" },
        { "empty_path", "", "Is a directory (os error 21)" },
        { "dot", ".", "Is a directory (os error 21)" },
        { "file_as_parent", "f/x", "File exists (os error 17)" },
        { "file_further_up", "f/x/y", "Not a directory (os error 20)" },
        { "nul", std::string("new\0", 4), "file name contained an unexpected NUL byte" },
        { "escape", "../x", "Path escapes the app data directory." },
    }),
    [](const auto& info) { return info.param.name; });

struct NodeCase {
    std::string name;
    // File-type bits passed to mknod together with the permission bits.
    mode_t kind;
    // Device number for mknod; zero for a named pipe.
    dev_t device;
};

// A named pipe or a device in the storage: a read would wait for a writer, or never
// end, with the window frozen meanwhile; only regular files are read.
class ReadRefuses : public testing::StorageTest, public ::testing::WithParamInterface<NodeCase> { };

TEST_P(ReadRefuses, AFileThatIsNotRegularAtOnce)
{
    make_storage({});
    ASSERT_EQ(::mknod(stored("node").c_str(), GetParam().kind | 0666, GetParam().device), 0);
    // The child's answer joins both commands' outcomes with "|", so a command that blocks or
    // succeeds changes the whole string.
    std::string answer = testing::run_in_child([&] {
        // A read that waits for ever ends the child, not the test run.
        ::alarm(10);
        return testing::outcome(fs_read_file(app, "app", "node")) + "|"
            + testing::outcome(fs_read_text(app, "app", "node"));
    });
    EXPECT_EQ(answer, "Invalid argument (os error 22)|Invalid argument (os error 22)");
    struct stat info { };
    // lstat, not stat, so the check sees the node itself and confirms it is still there with its
    // own type.
    ASSERT_EQ(::lstat(stored("node").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadRefuses,
    ::testing::ValuesIn(std::vector<NodeCase> {
        { "named_pipe", S_IFIFO, 0 },
        { "character_device", S_IFCHR, makedev(1, 3) },
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(FileCommands, ReadingAMissingFileLeavesTheStorageRootCreated)
{
    // The failed read still leaves the storage root in place as a directory.
    EXPECT_FALSE(fs_read_file(app, "app", "missing"));
    EXPECT_TRUE(testing::is_directory(root()));
}

TEST_F(FileCommands, AWriteThroughALinkInsideWritesItsTarget)
{
    make_storage({ "f" });
    testing::make_link(stored("f"), stored("link"));
    // The link lies inside the storage and points at a file there, so the write and the read both
    // reach "f".
    ASSERT_TRUE(fs_write_text(app, "app", "link", "new"));
    EXPECT_EQ(read_file(stored("f")), "new");
    EXPECT_EQ(*fs_read_text(app, "app", "link"), "new");
}

TEST_F(FileCommands, ADanglingLinkIsNeverWrittenThrough)
{
    make_storage({});
    testing::make_link(temp / "outside.txt", stored("dangling"));
    // write_whole_file opens with O_NOFOLLOW, so a link at the path itself fails with ELOOP, and
    // the target outside the storage is never created.
    auto written = fs_write_text(app, "app", "dangling", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error_text(), "Too many levels of symbolic links (os error 40)");
    EXPECT_FALSE(testing::exists_no_follow(temp / "outside.txt"));
}

TEST_F(FileCommands, WorkThroughADataDirectoryReachedByALink)
{
    // The app's data directory exists only under "elsewhere", and the test expects both commands
    // to reach it through the link "share".
    ASSERT_TRUE(create_dir_all(temp / "elsewhere/apps/app/data"));
    write_file(temp / "elsewhere/apps/app/data/old.txt", "old");
    testing::make_link(temp / "elsewhere", temp / "share");
    EXPECT_EQ(*fs_read_text(app, "app", "old.txt"), "old");
    ASSERT_TRUE(fs_write_text(app, "app", "new/file.txt", "new"));
    EXPECT_EQ(read_file(temp / "elsewhere/apps/app/data/new/file.txt"), "new");
}

TEST_F(FileCommands, PermissionDeniedReachesAnUnprivilegedUser)
{
    make_storage({ "private", "locked/" });
    // The temporary directory is made traversable for the unprivileged user, while "private" is
    // readable only by its owner.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(stored("private").c_str(), 0600), 0);
    std::string answer = testing::run_as_nobody([&] {
        return testing::outcome(fs_read_file(app, "app", "private")) + "|"
            + testing::outcome(fs_write_text(app, "app", "locked/new", "x")) + "|"
            + testing::outcome(fs_write_text(app, "app", "private", "x"));
    });
    // One refused read, one refused creation inside "locked", and one refused overwrite, each with
    // EACCES.
    EXPECT_EQ(answer,
        "Permission denied (os error 13)|Permission denied (os error 13)|"
        "Permission denied (os error 13)");
    EXPECT_EQ(read_file(stored("private")), "content of private");
    // The refused writes changed nothing: "private" keeps its content and no "locked/new" appears.
    EXPECT_FALSE(testing::exists_no_follow(stored("locked/new")));
}

} // namespace
} // namespace trelvo::fs
