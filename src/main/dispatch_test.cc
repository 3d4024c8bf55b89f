/*
 * Tests dispatch_command end to end against a fake shell whose data directory lies in a fresh
 * temporary directory. The fixture's call helper dispatches one command and expects exactly one
 * answer, and apps() and stored() rebuild where imports and storage land so tests can check the
 * disk directly. Cases cover exact name matching, state-backed commands with and without a
 * registered AppState, commands that ignore their arguments, imports, every storage command,
 * argument errors that must leave the disk unchanged, bytes that crossed beside the JSON text, and
 * lone UTF-16 surrogates.
 */
#include "main/dispatch.h"

#include "fs/fs.h"
#include "importer/importer.h"
#include "main/app_state.h"
#include "main/shell_app_handle.h"
#include "main/testing/fake_shell.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace trelvo::main {
namespace {

using namespace std::string_literals;

using testing::Answer;
using testing::FakeInvocation;
using testing::FakeShellHandle;
using testing::FakeWebView;
using testing::rejected;
using testing::resolved;
using testing::resolved_bytes;
using trelvo::testing::read_file;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;

// True whenever stat succeeds, for files and directories alike; used to show that a rejected call
// created nothing.
bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The full argument-error text, with the command name as a parameter because many commands are
// checked.
std::string argument_error(const std::string& command, const std::string& key, const std::string& reason)
{
    return "invalid argument `" + key + "` for command `" + command + "`: " + reason;
}

class DispatchTest : public ::testing::Test {
protected:
    // Answers one call; a command's call is answered exactly once.
    Answer call(const std::string& command, std::optional<std::string> args)
    {
        FakeInvocation invocation(webview, command, std::move(args));
        // Every name called through this helper is a real command, so dispatch must claim it.
        EXPECT_TRUE(dispatch_command(invocation)) << command;
        EXPECT_EQ(invocation.answers.size(), 1u) << command;
        // Returns a default Answer when none was recorded, so the test can go on after the EXPECT
        // above has already failed.
        return invocation.answers.empty() ? Answer {} : invocation.answers.front();
    }

    std::string apps() const { return temp / "data/apps"; }
    std::string stored(const std::string& app_id, const std::string& path) const
    {
        // Storage for an app id lives under its data subdirectory, so stored("a1", "b.bin") is
        // <temp>/data/apps/a1/data/b.bin.
        return apps() + "/" + app_id + "/data/" + path;
    }

    // Declared before handle and webview, which are built from it in declaration order; putting it
    // later would use it before construction.
    ScopedTempDir temp;
    FakeShellHandle handle { temp / "data" };
    FakeWebView webview { handle };
};

TEST_F(DispatchTest, NamesAreComparedExactly)
{
    // A state is registered so that any name matching a command would be answered; none of these
    // does, including the one whose trailing NUL byte the s literal keeps.
    handle.states().manage(AppState { 4321, std::nullopt });
    for (std::string name :
        std::vector<std::string> { "Get_server_port", "GET_SERVER_PORT", " get_server_port", "get_server_port ",
            "get_server_por", "get_server_portt", "fs_readfile", "fs_read_file\n", "", "get_server_port\0"s }) {
        FakeInvocation invocation(webview, name, "{}");
        EXPECT_FALSE(dispatch_command(invocation)) << name;
        // An unknown name leaves the call unanswered for the shell to reject.
        EXPECT_TRUE(invocation.answers.empty()) << name;
    }
}

TEST_F(DispatchTest, ServerPortAndDevelopModeComeFromTheState)
{
    handle.states().manage(AppState { 4321, DevelopMode { "http://localhost:5173/", std::nullopt } });
    EXPECT_EQ(call("get_server_port", "{}"), resolved("4321"));
    EXPECT_EQ(call("get_develop_mode", "{}"), resolved(R"({"url":"http://localhost:5173/","title":null})"));
    // The state keeps its record: a second call answers the same.
    EXPECT_EQ(call("get_develop_mode", "{}"), resolved(R"({"url":"http://localhost:5173/","title":null})"));
}

TEST_F(DispatchTest, DevelopModeOffIsNull)
{
    handle.states().manage(AppState { 65535, std::nullopt });
    // 65535, the largest uint16_t, comes back as its plain decimal digits.
    EXPECT_EQ(call("get_server_port", "{}"), resolved("65535"));
    EXPECT_EQ(call("get_develop_mode", "{}"), resolved("null"));
}

TEST_F(DispatchTest, MissingStateIsTheShellsError)
{
    // No AppState is registered here, so the state adapter rejects with the shell's missing-state
    // text, naming the parameter state.
    EXPECT_EQ(call("get_server_port", "{}"),
        rejected("no state registered for parameter `state` of command `get_server_port`"));
    EXPECT_EQ(call("get_develop_mode", "{}"),
        rejected("no state registered for parameter `state` of command `get_develop_mode`"));
}

// Commands without keyed arguments never read them, "app" and "state" members included.
struct IgnoredArgumentsCase {
    std::string name;
    std::optional<std::string> args; // absent: raw bytes
};

class ArgumentFreeCommandTest : public DispatchTest, public ::testing::WithParamInterface<IgnoredArgumentsCase> { };

TEST_P(ArgumentFreeCommandTest, AnswerTheSameWhateverTheArguments)
{
    handle.states().manage(AppState { 4321, DevelopMode { "http://a/", "T" } });
    // Imports one bundle so list_apps answers a non-empty list for every argument shape.
    testing::make_zip_bundle(temp / "My App.zip", temp.path());
    ASSERT_TRUE(importer::import(apps(), temp / "My App.zip"));

    EXPECT_EQ(call("get_server_port", GetParam().args), resolved("4321"));
    EXPECT_EQ(call("get_develop_mode", GetParam().args), resolved(R"({"url":"http://a/","title":"T"})"));
    EXPECT_EQ(call("list_apps", GetParam().args), resolved(R"([{"id":"My-App","name":"My App"}])"));
}

// Even an array or raw bytes, which would fail any keyed argument, pass here because these three
// commands never read their arguments.
INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentFreeCommandTest,
    ::testing::ValuesIn(std::vector<IgnoredArgumentsCase> {
        { "EmptyObject", "{}" },
        { "ExtraMembers", R"({"path":"x","extra":[1]})" },
        { "AppAndStateMembers", R"({"app":"other","state":{"server_port":1,"develop":null}})" },
        { "Array", "[]" },
        { "RawBytes", std::nullopt },
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatchTest, ListAppsOnAFirstStartIsEmptyAndCreatesTheAppsDirectory)
{
    EXPECT_EQ(call("list_apps", "{}"), resolved("[]"));
    EXPECT_TRUE(exists(apps()));
}

TEST_F(DispatchTest, ImportZipAnswersTheAppInfoWithoutAnEvent)
{
    testing::make_zip_bundle(temp / "Notes.zip", temp.path());
    // nlohmann::json builds the arguments so the temporary path is escaped correctly whatever
    // characters it holds.
    Answer answer = call("import_zip", nlohmann::json({ { "path", temp / "Notes.zip" } }).dump());
    ASSERT_TRUE(answer.resolved) << answer.text;
    // The answer is one AppInfo object; bracketing it lets it be compared with the importer's
    // listing of the single imported app.
    EXPECT_EQ("[" + answer.text + "]", importer::to_json(importer::list_apps(apps())));
    EXPECT_TRUE(handle.events.empty());
}

TEST_F(DispatchTest, ImportZipRejectsWithTheImportersText)
{
    write_file(temp / "notes.txt", "not a bundle");
    Answer answer = call("import_zip", nlohmann::json({ { "path", temp / "notes.txt" } }).dump());
    // The expected text comes from calling the importer directly with the same file; that call
    // also fails, so the empty-listing check below still holds.
    auto expected = importer::import(apps(), temp / "notes.txt");
    ASSERT_FALSE(expected);
    EXPECT_EQ(answer, rejected(expected.error_text()));
    EXPECT_TRUE(importer::list_apps(apps()).empty());
    EXPECT_TRUE(handle.events.empty());
}

TEST_F(DispatchTest, ImportZipWithANumberIsAnArgumentError)
{
    EXPECT_EQ(call("import_zip", R"({"path":7})"),
        rejected(argument_error("import_zip", "path", "expected a string, found a number")));
}

TEST_F(DispatchTest, StorageCommandsReachTheirFunctions)
{
    // The escaped é is decoded before writing, so the file holds its two UTF-8 bytes and
    // fs_read_text answers them inside a JSON string.
    EXPECT_EQ(call("fs_write_text", R"({"appId":"a1","path":"notes/t.txt","data":"h\u00e9llo"})"), resolved("null"));
    EXPECT_EQ(read_file(stored("a1", "notes/t.txt")), "h\xC3\xA9llo");
    EXPECT_EQ(call("fs_read_text", R"({"appId":"a1","path":"notes/t.txt"})"), resolved("\"h\xC3\xA9llo\""));

    EXPECT_EQ(call("fs_write_file", R"({"appId":"a1","path":"b.bin","data":[1,2,3]})"), resolved("null"));
    EXPECT_EQ(read_file(stored("a1", "b.bin")), "\x01\x02\x03");
    // fs_read_file answers through resolve_bytes, not as JSON number text.
    EXPECT_EQ(call("fs_read_file", R"({"appId":"a1","path":"b.bin"})"), resolved_bytes("\x01\x02\x03"));

    EXPECT_EQ(call("fs_exists", R"({"appId":"a1","path":"b.bin"})"), resolved("true"));
    EXPECT_EQ(call("fs_exists", R"({"appId":"a1","path":"none"})"), resolved("false"));

    EXPECT_EQ(call("fs_mkdir", R"({"appId":"a1","path":"d/e","recursive":true})"), resolved("null"));
    EXPECT_EQ(call("fs_read_dir", R"({"appId":"a1","path":"d"})"),
        resolved(R"([{"name":"e","is_directory":true,"is_file":false}])"));

    Answer stat = call("fs_stat", R"({"appId":"a1","path":"b.bin"})");
    ASSERT_TRUE(stat.resolved) << stat.text;
    // ordered_json keeps members in the order the text gives them, which the key-order check
    // needs; the mtime value itself is left unchecked.
    auto fields = nlohmann::ordered_json::parse(stat.text);
    std::vector<std::string> keys;
    for (auto& [key, value] : fields.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "is_directory", "is_file", "size", "mtime" }));
    EXPECT_EQ(fields["size"], 3);
    // A missing path is no error for fs_stat: the optional is empty and the answer is null.
    EXPECT_EQ(call("fs_stat", R"({"appId":"a1","path":"none"})"), resolved("null"));

    EXPECT_EQ(call("fs_remove", R"({"appId":"a1","path":"d","recursive":true})"), resolved("null"));
    EXPECT_FALSE(exists(stored("a1", "d")));
}

TEST_F(DispatchTest, StorageErrorTextsRejectUnchanged)
{
    // Calling the storage function directly gives the exact text the command must reject with;
    // ShellAppHandle wraps the same fake handle.
    auto expected = fs::fs_read_text(ShellAppHandle(handle), "a1", "missing.txt");
    ASSERT_FALSE(expected);
    EXPECT_EQ(call("fs_read_text", R"({"appId":"a1","path":"missing.txt"})"), rejected(expected.error_text()));
    // The test requires only that the command and a direct call agree on how "../x" is rejected.
    EXPECT_EQ(call("fs_read_file", R"({"appId":"a1","path":"../x"})"),
        rejected(fs::fs_read_file(ShellAppHandle(handle), "a1", "../x").error_text()));
}

// Nothing runs before every argument is taken: not even the storage root appears.
class StorageWithoutArgumentsTest : public DispatchTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(StorageWithoutArgumentsTest, IsRejectedForAppIdFirst)
{
    // Without appId the first key already fails even though data and recursive are present; the
    // second call fails on path, and neither may create the app's storage.
    EXPECT_EQ(call(GetParam(), R"({"data":[1],"recursive":true})"),
        rejected(argument_error(GetParam(), "appId", "missing required key")));
    EXPECT_EQ(call(GetParam(), R"({"appId":"a1","path":1,"data":[1],"recursive":true})"),
        rejected(argument_error(GetParam(), "path", "expected a string, found a number")));
    // This directory would exist if a storage function had run for app a1.
    EXPECT_FALSE(exists(apps() + "/a1"));
}

INSTANTIATE_TEST_SUITE_P(Commands, StorageWithoutArgumentsTest,
    ::testing::Values("fs_read_file", "fs_read_text", "fs_write_file", "fs_write_text", "fs_remove", "fs_exists",
        "fs_read_dir", "fs_mkdir", "fs_stat"),
    [](const auto& info) { return info.param; });

struct BadArgumentCase {
    std::string name;
    std::string command;
    std::string args;
    std::string key;
    std::string reason;
};

class BadArgumentTest : public DispatchTest, public ::testing::WithParamInterface<BadArgumentCase> { };

TEST_P(BadArgumentTest, RejectsAndChangesNothing)
{
    // An existing file that a remove would take away.
    ASSERT_EQ(call("fs_write_text", R"({"appId":"keep","path":"d/f","data":"x"})"), resolved("null"));
    const BadArgumentCase& c = GetParam();
    EXPECT_EQ(call(c.command, c.args), rejected(argument_error(c.command, c.key, c.reason)));
    // No case may create a1's storage, and the file written earlier under keep must survive, which
    // matters for the fs_remove cases that name keep.
    EXPECT_FALSE(exists(apps() + "/a1"));
    EXPECT_EQ(read_file(stored("keep", "d/f")), "x");
}

// Byte-array reasons come from the byte codec: a non-array member names what was found, and a bad
// element names its zero-based index, so in [1,256] the offender is element 1.
INSTANTIATE_TEST_SUITE_P(Table, BadArgumentTest,
    ::testing::ValuesIn(std::vector<BadArgumentCase> {
        { "MkdirWithoutRecursive", "fs_mkdir", R"({"appId":"a1","path":"d"})", "recursive", "missing required key" },
        { "MkdirRecursiveNull", "fs_mkdir", R"({"appId":"a1","path":"d","recursive":null})", "recursive",
            "expected a boolean, found null" },
        { "MkdirRecursiveString", "fs_mkdir", R"({"appId":"a1","path":"d","recursive":"true"})", "recursive",
            "expected a boolean, found a string" },
        { "RemoveWithoutRecursive", "fs_remove", R"({"appId":"keep","path":"d"})", "recursive",
            "missing required key" },
        { "RemoveRecursiveNull", "fs_remove", R"({"appId":"keep","path":"d/f","recursive":null})", "recursive",
            "expected a boolean, found null" },
        { "RemoveRecursiveString", "fs_remove", R"({"appId":"keep","path":"d","recursive":"yes"})", "recursive",
            "expected a boolean, found a string" },
        { "WriteTextFromArray", "fs_write_text", R"({"appId":"a1","path":"t","data":[104,105]})", "data",
            "expected a string, found an array" },
        { "WriteFileFromString", "fs_write_file", R"({"appId":"a1","path":"b","data":"AQID"})", "data",
            "expected an array of integers from 0 to 255, found a string" },
        { "WriteFileFromNull", "fs_write_file", R"({"appId":"a1","path":"b","data":null})", "data",
            "expected an array of integers from 0 to 255, found null" },
        { "WriteFileWith256", "fs_write_file", R"({"appId":"a1","path":"b","data":[1,256]})", "data",
            "element 1 is 256, not an integer from 0 to 255" },
        { "WriteFileWithMinusOne", "fs_write_file", R"({"appId":"a1","path":"b","data":[-1]})", "data",
            "element 0 is -1, not an integer from 0 to 255" },
        { "WriteFileWithFraction", "fs_write_file", R"({"appId":"a1","path":"b","data":[1.5]})", "data",
            "element 0 is 1.5, not an integer from 0 to 255" },
        { "WriteFileWithoutData", "fs_write_file", R"({"appId":"a1","path":"b"})", "data", "missing required key" },
    }),
    [](const auto& info) { return info.param.name; });

// Bytes that crossed beside the JSON text are written as they are; a call that fails
// an earlier key writes nothing.
TEST_F(DispatchTest, BytesBesideTheTextAreWritten)
{
    std::vector<uint8_t> all(256);
    // Each byte value from 0 to 255 appears once, so any change on the way to disk would show.
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    FakeInvocation write(webview, "fs_write_file", R"({"appId":"a1","path":"all.bin"})", { { "data", all } });
    EXPECT_TRUE(dispatch_command(write));
    EXPECT_EQ(write.answers, std::vector<Answer> { resolved("null") });
    EXPECT_EQ(read_file(stored("a1", "all.bin")), std::string(all.begin(), all.end()));

    FakeInvocation empty(webview, "fs_write_file", R"({"appId":"a1","path":"empty.bin"})", { { "data", {} } });
    EXPECT_TRUE(dispatch_command(empty));
    EXPECT_EQ(empty.answers, std::vector<Answer> { resolved("null") });
    EXPECT_EQ(read_file(stored("a1", "empty.bin")), "");

    // The bytes crossed but path is missing, so the write is rejected before it runs;
    // fs_write_text likewise refuses crossed bytes as its text, and neither call creates a2's
    // storage.
    FakeInvocation no_path(webview, "fs_write_file", R"({"appId":"a2"})", { { "data", { 1 } } });
    EXPECT_TRUE(dispatch_command(no_path));
    EXPECT_EQ(no_path.answers,
        std::vector<Answer> { rejected(argument_error("fs_write_file", "path", "missing required key")) });
    FakeInvocation text(webview, "fs_write_text", R"({"appId":"a2","path":"t"})", { { "data", { 104, 105 } } });
    EXPECT_TRUE(dispatch_command(text));
    EXPECT_EQ(text.answers,
        std::vector<Answer> { rejected(argument_error("fs_write_text", "data", "expected a string, found an array")) });
    EXPECT_FALSE(exists(apps() + "/a2"));
}

TEST_F(DispatchTest, AnEmptyByteArrayWritesAnEmptyFile)
{
    // An empty JSON array is zero bytes and still writes a file, which fs_read_file answers as
    // empty bytes.
    EXPECT_EQ(call("fs_write_file", R"({"appId":"a1","path":"empty.bin","data":[]})"), resolved("null"));
    EXPECT_EQ(read_file(stored("a1", "empty.bin")), "");
    EXPECT_EQ(call("fs_read_file", R"({"appId":"a1","path":"empty.bin"})"), resolved_bytes(""));
}

TEST_F(DispatchTest, AppAndStateMembersNeverReplaceTheInjectedOnes)
{
    // Members named app and state are ignored: the adapter passes its own handle wrapper, and the
    // file lands under appId a1.
    EXPECT_EQ(
        call("fs_write_text", R"({"app":"x","state":null,"appId":"a1","path":"t","data":"y"})"), resolved("null"));
    EXPECT_EQ(read_file(stored("a1", "t")), "y");
}

struct SurrogateCase {
    std::string name;
    std::string json_string; // as JSON.stringify writes the page's string
    std::string stored; // the UTF-8 the page itself would make of it
};

// Prints only the case name, so a failure shows which case failed rather than raw bytes.
void PrintTo(const SurrogateCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoneSurrogateTest : public DispatchTest, public ::testing::WithParamInterface<SurrogateCase> { };

// A lone UTF-16 surrogate is taken the way the page's own conversion to UTF-8 takes it:
// each becomes U+FFFD; pairs stay the character they make.
TEST_P(LoneSurrogateTest, TextIsStoredAsThePagesUtf8)
{
    const SurrogateCase& c = GetParam();
    EXPECT_EQ(call("fs_write_text", R"({"appId":"a1","path":"t.txt","data":)" + c.json_string + "}"), resolved("null"));
    EXPECT_EQ(read_file(stored("a1", "t.txt")), c.stored);
}

// In EscapedBackslashIsNoEscape the two backslashes make one literal backslash followed by the
// text ud800, so there is no surrogate; with three backslashes the first two make a backslash and
// the third starts a real lone escape.
INSTANTIATE_TEST_SUITE_P(Table, LoneSurrogateTest,
    ::testing::ValuesIn(std::vector<SurrogateCase> {
        { "High", R"("a\ud800b")",
            "a\xEF\xBF\xBD"
            "b" },
        { "Low", R"("a\udc00b")",
            "a\xEF\xBF\xBD"
            "b" },
        { "UpperCaseHex", R"("\uD800")", "\xEF\xBF\xBD" },
        { "HighAtTheEnd", R"("x\udbff")", "x\xEF\xBF\xBD" },
        { "TwoHighs", R"("\ud800\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "LowBeforeHigh", R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "HighBeforeOtherEscape", R"("\ud800\u0041\n")",
            "\xEF\xBF\xBD"
            "A\n" },
        { "HighBeforePair", R"("\ud800\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80" },
        { "PairBeforeLow", R"("\ud83d\ude00\ude00")", "\xF0\x9F\x98\x80\xEF\xBF\xBD" },
        { "PairUnchanged", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80" },
        { "EscapedBackslashIsNoEscape", R"("\\ud800")", "\\ud800" },
        { "ThreeBackslashes", R"("\\\ud800")", "\\\xEF\xBF\xBD" },
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(DispatchTest, LoneSurrogatesInOtherMembersAndPathsReadAsReplacementCharacters)
{
    // The member key and the unused member value also hold lone surrogates and must not fail the
    // call; the one in path becomes a replacement character in the stored file name.
    EXPECT_EQ(
        call("fs_write_text", R"({"\ud800":"\udfff","appId":"a1","path":"n\udc00.txt","data":"y"})"), resolved("null"));
    EXPECT_EQ(read_file(stored("a1", "n\xEF\xBF\xBD.txt")), "y");
}

} // namespace
} // namespace trelvo::main
