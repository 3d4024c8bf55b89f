/*
 * Drives run_fs_command end to end on a fresh temporary tree: a fixture makes the data directory,
 * each test calls commands with JSON built as text and compares the answer text, with failures
 * prefixed by "error: ". The FsPlugin fixture passes a scope check that admits only paths strictly
 * below the data directory, so the plugin's own refusals and scope refusals show up as different
 * texts. FsPluginSpelling instead passes the program's real check_fs_scope. Many tests then
 * inspect the disk directly to prove what was, or was not, made, changed or removed, inside and
 * outside the data directory.
 */
#include "shell/fs_plugin.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "context/app_context.h"
#include "shell/permissions.h"
#include "testing/child_answer.h"
#include "testing/long_real_path.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::shell {
namespace {

class FsPlugin : public ::testing::Test {
protected:
    // Creates data/ inside the fresh temporary directory with mode 0700; anything else a test
    // needs, it builds by hand before calling run.
    void SetUp() override { ASSERT_EQ(mkdir(m_data.c_str(), 0700), 0); }

    // Returns the command's JSON answer, or "error: " plus the error text, so one EXPECT_EQ covers
    // both outcomes. The lambda admits only paths that start with the data directory and a slash:
    // the data directory itself fails with "out of scope", which tells this check's refusal apart
    // from the plugin's own.
    std::string run(std::string_view command, const std::string& args)
    {
        auto result = run_fs_command(
            command, args, m_data, [&](std::string_view path, std::string_view data_dir) -> Result<void> {
                if (path.starts_with(std::string(data_dir) + "/"))
                    return {};
                return Error("out of scope");
            });
        return result ? *result : "error: " + result.error_text();
    }
    // Builds the JSON by plain concatenation with no escaping, so `relative` must hold no quote or
    // backslash and `extra` must begin with a comma; an empty `relative` gives the data directory
    // with one trailing slash.
    std::string path_args(const std::string& relative, const std::string& extra = "")
    {
        return "{\"path\":\"" + m_data + "/" + relative + "\"" + extra + "}";
    }

    // m_temp is declared before m_data, so it is already constructed when m_data's initializer
    // takes a path from it; members initialise in declaration order.
    testing::ScopedTempDir m_temp;
    std::string m_data { m_temp / "data" };
};

TEST_F(FsPlugin, WritesReadsListsAndRemoves)
{
    // Commands that make, write or remove answer the JSON literal null on success.
    EXPECT_EQ(run("fs.mkdir", path_args("d/e", ",\"recursive\":true")), "null");
    EXPECT_EQ(run("fs.write_text_file", path_args("d/t.txt", ",\"data\":\"h\\u00e9\"")), "null");
    EXPECT_EQ(run("fs.write_file", path_args("d/b.bin", ",\"data\":[0,1,255]")), "null");
    EXPECT_EQ(run("fs.read_text_file", path_args("d/t.txt")), "\"h\xc3\xa9\"");
    EXPECT_EQ(run("fs.read_file", path_args("d/b.bin")), "[0,1,255]");
    EXPECT_EQ(run("fs.exists", path_args("d/b.bin")), "true");
    std::string stat = run("fs.stat", path_args("d/b.bin"));
    // Only the prefix is compared, since mtime differs from run to run; rfind from position 0
    // matches only at the start of the text.
    EXPECT_EQ(stat.rfind("{\"is_directory\":false,\"is_file\":true,\"size\":3,\"mtime\":", 0), 0u) << stat;
    std::string listing = run("fs.read_dir", path_args("d"));
    // The listing's order is not fixed, so the entry for e is searched anywhere in it.
    EXPECT_NE(listing.find("{\"name\":\"e\",\"is_directory\":true,\"is_file\":false}"), std::string::npos) << listing;
    EXPECT_EQ(run("fs.remove", path_args("d", ",\"recursive\":true")), "null");
    EXPECT_EQ(run("fs.exists", path_args("d")), "false");
}

// name becomes the test's name suffix, relative is the path below data/ handed to a recursive
// fs.remove, and answer is the expected result text.
struct RecursiveRemoveCase {
    std::string name;
    std::string relative;
    std::string answer;
    // What is left of data/ afterwards.
    std::set<std::string> left;
};

// data/ holds a tree with links that lead out of it, to a directory and a file beside
// data/; a recursive removal takes what stands at the path, a link as a link, and
// nothing those links lead to.
class FsPluginRecursiveRemove : public FsPlugin, public ::testing::WithParamInterface<RecursiveRemoveCase> { };

TEST_P(FsPluginRecursiveRemove, RemovesWhatStandsThereAndFollowsNoLink)
{
    // outside/ is a sibling of data/, so the two links made below point out of the data directory,
    // one at a directory and one at a file.
    ASSERT_EQ(mkdir((m_temp / "outside").c_str(), 0700), 0);
    testing::write_file(m_temp / "outside/kept", "kept");
    ASSERT_EQ(mkdir((m_data + "/tree").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((m_data + "/tree/sub").c_str(), 0700), 0);
    testing::write_file(m_data + "/tree/sub/file", "x");
    testing::write_file(m_data + "/file", "x");
    ASSERT_EQ(symlink((m_temp / "outside").c_str(), (m_data + "/tree/sub/to_dir").c_str()), 0);
    ASSERT_EQ(symlink((m_temp / "outside/kept").c_str(), (m_data + "/tree/to_file").c_str()), 0);

    EXPECT_EQ(run("fs.remove", path_args(GetParam().relative, ",\"recursive\":true")), GetParam().answer);
    EXPECT_EQ(testing::names_in(m_data), GetParam().left);
    // Checked in every case: whatever was removed, the file the link leads to keeps its content,
    // so no link was followed.
    EXPECT_EQ(testing::read_file(m_temp / "outside/kept"), "kept");
}

// A missing path answers null, while a path below a regular file fails with the system's text, so
// only a missing last part counts as nothing there.
INSTANTIATE_TEST_SUITE_P(Cases, FsPluginRecursiveRemove,
    ::testing::ValuesIn(std::vector<RecursiveRemoveCase> {
        { "a_tree", "tree", "null", { "file" } },
        { "a_file", "file", "null", { "tree" } },
        { "nothing_there", "missing", "null", { "file", "tree" } },
        { "below_a_file", "file/missing", "error: Not a directory (os error 20)", { "file", "tree" } },
    }),
    [](const auto& info) { return info.param.name; });

// Both the link and its target lie inside data/; the recursive removal deletes the link alone, so
// dir and its file remain.
TEST_F(FsPluginRecursiveRemove, RemovesALinkToADirectoryAsALink)
{
    ASSERT_EQ(mkdir((m_data + "/dir").c_str(), 0700), 0);
    testing::write_file(m_data + "/dir/kept", "kept");
    ASSERT_EQ(symlink((m_data + "/dir").c_str(), (m_data + "/link").c_str()), 0);
    EXPECT_EQ(run("fs.remove", path_args("link", ",\"recursive\":true")), "null");
    EXPECT_EQ(testing::names_in(m_data), std::set<std::string> { "dir" });
    EXPECT_EQ(testing::read_file(m_data + "/dir/kept"), "kept");
}

struct CommandNameCase {
    std::string name;
    bool known;
};

class FsCommandNames : public ::testing::TestWithParam<CommandNameCase> { };

// The shell's command table takes the plugin's names from here.
TEST_P(FsCommandNames, KnowsExactlyThePluginsNineCommands)
{
    EXPECT_EQ(is_fs_command(GetParam().name), GetParam().known);
}

INSTANTIATE_TEST_SUITE_P(Names, FsCommandNames,
    ::testing::ValuesIn(std::vector<CommandNameCase> {
        { "fs.exists", true },
        { "fs.mkdir", true },
        { "fs.read_dir", true },
        { "fs.read_file", true },
        { "fs.read_text_file", true },
        { "fs.remove", true },
        { "fs.stat", true },
        { "fs.write_file", true },
        { "fs.write_text_file", true },
        { "fs.", false },
        { "fs.read", false },
        { "fs.exists ", false },
        { "FS.exists", false },
        { "window.close", false },
        { "", false },
    }),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores: each other character becomes
        // an underscore and the index prefix keeps names unique and non-empty, so "fs.exists " at
        // index 11 becomes n11_fs_exists_, "fs.exists" at index 0 becomes n0_fs_exists, and ""
        // becomes n14_.
        std::string name;
        for (char c : info.param.name)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return "n" + std::to_string(info.index) + "_" + name;
    });

TEST_F(FsPlugin, RefusesPathsThatLeaveTheDataDirectory)
{
    // The checks come in order: relative path, then "." or ".." parts, then the real form against
    // the real data directory, and only last the scope check passed in.
    EXPECT_EQ(run("fs.read_text_file", "{\"path\":\"relative\"}"), "error: path must be absolute: relative");
    EXPECT_EQ(run("fs.read_text_file", path_args("../x")),
        "error: path must not contain \".\" or \"..\": " + m_data + "/../x");
    EXPECT_EQ(run("fs.read_text_file", "{\"path\":\"/etc/passwd\"}"),
        "error: path leads out of the data directory: /etc/passwd");
    // An empty relative part gives data/ with a trailing slash, which normalises to the data
    // directory itself; it passes the plugin's own checks and fails only the fixture's
    // strictly-below scope check.
    EXPECT_EQ(run("fs.read_dir", path_args("")), "error: out of scope");
    // The link to /etc is lexically fine; only its real form shows it leads out, and the error
    // quotes the path as given, not the resolved one.
    ASSERT_EQ(symlink("/etc", (m_data + "/link").c_str()), 0);
    EXPECT_EQ(run("fs.read_text_file", path_args("link/passwd")),
        "error: path leads out of the data directory: " + m_data + "/link/passwd");
}

// Every command of the plugin with the arguments it needs besides the path.
const std::pair<std::string_view, std::string_view> kEveryCommand[] = {
    { "fs.read_file", "" },
    { "fs.read_text_file", "" },
    { "fs.write_file", ",\"data\":[1]" },
    { "fs.write_text_file", ",\"data\":\"x\"" },
    { "fs.remove", ",\"recursive\":true" },
    { "fs.remove", "" },
    { "fs.mkdir", ",\"recursive\":true" },
    { "fs.mkdir", "" },
    { "fs.exists", "" },
    { "fs.stat", "" },
    { "fs.read_dir", "" },
};

// Every path below `directory` with its size, links as their targets' text.
std::string snapshot(const std::string& directory)
{
    std::string listing;
    // recursive_directory_iterator does not follow links by default, so each link appears once
    // with its target text and nothing behind it is walked; any file made, removed or resized
    // changes the text.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        listing += entry.path().string() + "=";
        if (entry.is_symlink())
            listing += "link:" + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            listing += std::to_string(entry.file_size());
        listing += "\n";
    }
    return listing;
}

// Paths whose real form the system cannot give although the kernel follows them: a
// short path that reaches a folder outside through a real form longer than PATH_MAX,
// and a link loop. Each is refused with the system's text by every command, and
// nothing outside is read, made or removed.
TEST_F(FsPlugin, RefusesPathsWhoseRealFormCannotBeHad)
{
    std::string outside = m_temp / "outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    for (int i = 0; i < 20; ++i)
        testing::write_file(outside + "/file" + std::to_string(i), "outside");
    std::string long_way = testing::make_long_way(m_data, outside);
    // A relative link named loop that points at itself, so resolving it never ends.
    ASSERT_EQ(symlink("loop", (m_data + "/loop").c_str()), 0);
    // Taken before any command runs and compared at the end, to show no command made, removed or
    // changed anything in outside/.
    std::string before = snapshot(outside);
    // Existing and missing parts below the long way or the loop get the same answer: the failure
    // to find the real form is reported, never taken as a new path to create.
    const std::pair<std::string, std::string> kPaths[] = {
        { long_way, "error: File name too long (os error 36)" },
        { long_way + "/file0", "error: File name too long (os error 36)" },
        { long_way + "/new", "error: File name too long (os error 36)" },
        { long_way + "/new/deeper", "error: File name too long (os error 36)" },
        { "loop", "error: Too many levels of symbolic links (os error 40)" },
        { "loop/new", "error: Too many levels of symbolic links (os error 40)" },
    };
    // Six paths by eleven command variants gives 66 calls; a failure message shows only the first
    // 20 characters of the path.
    for (const auto& [path, answer] : kPaths) {
        for (const auto& [command, extra] : kEveryCommand)
            EXPECT_EQ(run(command, path_args(path, std::string(extra))), answer)
                << command << " " << path.substr(0, 20);
    }
    EXPECT_EQ(snapshot(outside), before);
}

// A directory its user cannot search: what lies below it is refused with the
// system's text, not taken for missing.
TEST_F(FsPlugin, RefusesPathsBelowADirectoryThatCannotBeSearched)
{
    // The temporary directory and data/ are opened to other users so the nobody user can reach
    // data/ and even write there; locked/ stays 0700 for the test's own user, so it alone blocks
    // the search.
    ASSERT_EQ(chmod(m_temp.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(m_data.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((m_data + "/locked").c_str(), 0700), 0);
    testing::write_file(m_data + "/locked/file", "kept");
    // The commands run as the nobody user and their answers come back as one text, one line per
    // command variant.
    std::string answers = testing::run_as_nobody([&] {
        std::string out;
        for (const auto& [command, extra] : kEveryCommand)
            out += std::string(command) + ": " + run(command, path_args("locked/file", std::string(extra))) + "\n";
        return out;
    });
    std::string expected;
    // Every variant, exists and remove included, must answer permission denied rather than false
    // or null.
    for (const auto& [command, extra] : kEveryCommand)
        expected += std::string(command) + ": error: Permission denied (os error 13)\n";
    EXPECT_EQ(answers, expected);
    // The file still holds its content, so neither remove variant got through.
    EXPECT_EQ(testing::read_file(m_data + "/locked/file"), "kept");
}

TEST_F(FsPlugin, RefusesToWriteThroughADanglingLinkThatLeadsOut)
{
    std::string outside = m_temp / "outside.txt";
    // The link's target does not exist, yet the plugin must still see that it leads to outside.txt
    // beside data/ and refuse both writes.
    ASSERT_EQ(symlink(outside.c_str(), (m_data + "/dangling").c_str()), 0);
    EXPECT_EQ(run("fs.write_text_file", path_args("dangling", ",\"data\":\"x\"")),
        "error: path leads out of the data directory: " + m_data + "/dangling");
    EXPECT_EQ(run("fs.write_file", path_args("dangling", ",\"data\":[1]")),
        "error: path leads out of the data directory: " + m_data + "/dangling");
    struct stat status { };
    // lstat failing shows that no file, not even an empty one, was created at the link's target.
    EXPECT_NE(lstat(outside.c_str(), &status), 0) << "a file was made outside the data directory";
}

TEST_F(FsPlugin, AWriteReplacesTheFileWholeAndKeepsItsMode)
{
    std::string file = m_data + "/f";
    testing::write_file(file, "old content");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(symlink(file.c_str(), (m_data + "/alias").c_str()), 0);
    // A reader that opened the file before the write keeps the old content whole.
    int reader = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The write goes through alias, a link inside data/ to f; what is replaced is f, and alias
    // stays a link, as checked below.
    EXPECT_EQ(run("fs.write_text_file", path_args("alias", ",\"data\":\"new\"")), "null");
    // Zero-filled, so the string built from it ends right after the bytes read.
    char seen[32] {};
    // The earlier reader still gets all 11 bytes of the old text: the write puts a new file in
    // place instead of truncating and rewriting the one the reader holds open.
    EXPECT_EQ(read(reader, seen, sizeof seen), 11);
    close(reader);
    EXPECT_EQ(std::string(seen), "old content");
    EXPECT_EQ(testing::read_file(file), "new");
    struct stat status { };
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // The replacement carries the 0640 mode the old file had.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat((m_data + "/alias").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(FsPlugin, ReadsRegularFilesOnly)
{
    // Opening a FIFO for reading waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo((m_data + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((m_data + "/d").c_str(), 0700), 0);
    // A read that waited for a writer would hang for ever: the alarm ends the run instead.
    EXPECT_EQ(run("fs.read_file", path_args("d")), "error: Is a directory (os error 21)");
    EXPECT_EQ(run("fs.read_text_file", path_args("d")), "error: Is a directory (os error 21)");
    // Should a read block on the pipe, SIGALRM after ten seconds ends the process by its default
    // action, so the run fails instead of hanging; alarm(0) cancels it once both reads have
    // returned.
    alarm(10);
    // The pipe is refused with the invalid-argument text, as a file that is not regular.
    EXPECT_EQ(run("fs.read_file", path_args("pipe")), "error: Invalid argument (os error 22)");
    EXPECT_EQ(run("fs.read_text_file", path_args("pipe")), "error: Invalid argument (os error 22)");
    alarm(0);
}

TEST_F(FsPlugin, ReportsArgumentAndSystemErrors)
{
    // Argument errors name both the argument and the command; a missing path is reported as not
    // being a string.
    EXPECT_EQ(run("fs.exists", "{}"), "error: invalid argument `path` for command `fs.exists`: expected a string");
    // 256 lies outside 0..255, so the whole array is refused.
    EXPECT_EQ(run("fs.write_file", path_args("b", ",\"data\":[256]")),
        "error: invalid argument `data` for command `fs.write_file`: expected an array of byte values");
    EXPECT_EQ(run("fs.read_text_file", path_args("missing")), "error: No such file or directory (os error 2)");
    // mkdir without recursive does not make the missing parent a.
    EXPECT_EQ(run("fs.mkdir", path_args("a/b")), "error: No such file or directory (os error 2)");
    // An unknown name under fs. is refused as a command even though its path is valid.
    EXPECT_EQ(run("fs.unknown", path_args("a")), "error: command fs.unknown not found");
}

// The arguments are read member by member from their text; a byte array by the
// shared byte-array codec, never as a JSON tree.
TEST_F(FsPlugin, ReadsEachArgumentFromItsOwnText)
{
    const std::string bad_bytes
        = "error: invalid argument `data` for command `fs.write_file`: expected an array of byte values";
    const std::string bad_text = "error: invalid argument `data` for command `fs.write_text_file`: expected a string";
    const std::string bad_path = "error: invalid argument `path` for command `fs.exists`: expected a string";
    struct Case {
        std::string command;
        std::string args;
        std::string answer;
    };
    // Spacing inside the JSON is accepted and an empty array is valid; a fraction, a negative, a
    // string, an object or a missing data member is refused, and the string "true" does not count
    // as true, so that mkdir stays non-recursive and fails.
    const Case cases[] = {
        { "fs.write_file", path_args("b", ", \"data\" : [ 0 , 7,255 ]"), "null" },
        { "fs.write_file", path_args("b", ",\"data\":[]"), "null" },
        { "fs.write_file", path_args("b", ",\"data\":[1.5]"), bad_bytes },
        { "fs.write_file", path_args("b", ",\"data\":[-1]"), bad_bytes },
        { "fs.write_file", path_args("b", ",\"data\":\"AAE=\""), bad_bytes },
        { "fs.write_file", path_args("b", ",\"data\":{\"0\":1}"), bad_bytes },
        { "fs.write_file", path_args("b"), bad_bytes },
        { "fs.write_text_file", path_args("t", ",\"data\":\"a\\u00e9\\n\""), "null" },
        { "fs.write_text_file", path_args("t", ",\"data\":[1]"), bad_text },
        { "fs.exists", "{\"path\":7}", bad_path },
        { "fs.exists", "[\"path\"]", bad_path },
        { "fs.exists",
            "{\"path\":", "error: invalid argument `path` for command `fs.exists`: the arguments are not JSON" },
        // The last of a repeated member counts.
        { "fs.mkdir", "{\"path\":\"" + m_data + "/m/n\",\"recursive\":false,\"recursive\":true}", "null" },
        { "fs.mkdir", "{\"path\":\"" + m_data + "/o/p\",\"recursive\":\"true\"}",
            "error: No such file or directory (os error 2)" },
    };
    // The cases run in order, so refused writes that come after an accepted one must leave b and t
    // as that write made them.
    for (const Case& c : cases)
        EXPECT_EQ(run(c.command, c.args), c.answer) << c.command << " " << c.args;
    // b is empty: the [] write replaced the three bytes written first, and the refused writes
    // after it changed nothing.
    EXPECT_EQ(testing::read_file(m_data + "/b"), "");
    // t holds the UTF-8 form of the escaped character and a newline, as the only accepted text
    // write left it.
    EXPECT_EQ(testing::read_file(m_data + "/t"), "a\xc3\xa9\n");
}

// The data directory as the environment spells it (doubled and trailing slashes, a
// link on the way) against the real permission set of the program.
struct Spelling {
    const char* name;
    // Below the temporary directory: the data directory, and the same directory as the caller names it.
    const char* data_dir;
    // Appended to the temporary directory like data_dir; it may differ from data_dir in slashes or
    // a link yet name the same directory.
    const char* inside;
};

class FsPluginSpelling : public ::testing::TestWithParam<Spelling> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir((m_temp / "real").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((m_temp / "real/data").c_str(), 0700), 0);
        // link is a relative link to real, so /link/data and /real/data name one directory in two
        // spellings.
        ASSERT_EQ(symlink("real", (m_temp / "link").c_str()), 0);
    }

    std::string run(const std::string& data_dir, std::string_view command, const std::string& path)
    {
        std::string args = "{\"path\":\"" + path + "\",\"data\":\"x\"}";
        // The program's own scope check, for window main on an asset page with the generated
        // permission set; it receives the path and the data directory already in real form, so
        // these cases pass only if that set admits each command's path below the data directory.
        auto result = run_fs_command(command, args, data_dir, [&](std::string_view checked, std::string_view real_dir) {
            return check_fs_scope(context::kGeneratedContext, "main", true, command, real_dir, checked);
        });
        return result ? *result : "error: " + result.error_text();
    }

    testing::ScopedTempDir m_temp;
};

TEST_P(FsPluginSpelling, AdmitsEveryPathInsideTheDataDirectory)
{
    // Whatever the spelling, the write must land in real/data, the one real directory.
    std::string data_dir = m_temp.path() + GetParam().data_dir;
    std::string inside = m_temp.path() + GetParam().inside;
    EXPECT_EQ(run(data_dir, "fs.write_text_file", inside + "/note.txt"), "null");
    EXPECT_EQ(testing::read_file(m_temp / "real/data/note.txt"), "x");
    EXPECT_EQ(run(data_dir, "fs.read_text_file", inside + "/note.txt"), "\"x\"");
    EXPECT_EQ(run(data_dir, "fs.exists", inside), "true");
    // real/other.txt sits beside the data directory, so the real-form check refuses it before the
    // scope check is reached.
    std::string outside = m_temp / "real/other.txt";
    EXPECT_EQ(run(data_dir, "fs.write_text_file", outside), "error: path leads out of the data directory: " + outside);
}

const Spelling kSpellings[] = {
    { "Plain", "/real/data", "/real/data" },
    { "DoubledAndTrailingSlashes", "//real//data//", "/real/data" },
    { "CallerDoublesTheSlash", "/real/data/", "//real/data" },
    { "DataDirectoryThroughALink", "/link/data", "/real/data" },
    { "CallerGoesThroughALink", "/real/data", "/link/data" },
    { "BothThroughTheLink", "/link//data/", "/link/data" },
};

INSTANTIATE_TEST_SUITE_P(DataDirectory, FsPluginSpelling, ::testing::ValuesIn(kSpellings),
    [](const auto& info) { return std::string(info.param.name); });

// The data directory need not exist yet: its missing part is taken as spelt, tidied.
TEST_F(FsPluginSpelling, AdmitsPathsInADataDirectoryThatDoesNotExistYet)
{
    // Only real exists and new is missing, so the data directory's real form is real's real path
    // plus /new, with the doubled and trailing slashes dropped.
    std::string data_dir = m_temp / "real//new//";
    EXPECT_EQ(run(data_dir, "fs.exists", m_temp / "real/new/x"), "false");
    // Through the link this names the data directory itself, which does not exist yet, so the
    // answer is false rather than a refusal.
    EXPECT_EQ(run(data_dir, "fs.exists", m_temp / "link/new"), "false");
    // real/newer begins with the text real/new but has no slash after it, so it lies outside.
    EXPECT_EQ(run(data_dir, "fs.exists", m_temp / "real/newer"),
        "error: path leads out of the data directory: " + m_temp / "real/newer");
}

} // namespace
} // namespace trelvo::shell
