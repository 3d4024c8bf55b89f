// The file bridge as a hosted app uses it: a real app served by the local app server
// posts "trelvo-fs" requests to the launcher page, and the files land on disk.
#include <filesystem>
#include <thread>

#include "common/byte_codec.h"
#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// Every test installs two apps, waits for three grid children (the two apps and one other entry),
// then opens notes through the launcher page's openApp and waits until its relay answers. Every
// bridge call therefore goes to notes.
class FileBridgeTest : public DesktopTest {
protected:
    void SetUp() override
    {
        add_app("notes", "Notes");
        add_app("other", "Other");
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length === 3");
        js("openApp({ id: 'notes', name: 'Notes' }); return null;");
        wait_for_hosted_app();
    }

    // Where the bridge keeps a file of notes, e.g. "a.txt" is apps_dir()/notes/data/a.txt.
    std::string stored(const std::string& path) const { return apps_dir() + "/notes/data/" + path; }

    // Keys come in the order channel, id, op, args; an id may be a number, a string or a falsy
    // value, and replies echo it back.
    static ordered_json request(ordered_json id, const std::string& op, ordered_json args)
    {
        return { { "channel", "trelvo-fs" }, { "id", std::move(id) }, { "op", op }, { "args", std::move(args) } };
    }
    // The exact reply text of a failure; dumping ordered_json keeps the key order and escapes the
    // error text as JSON.
    static std::string failed(const ordered_json& id, const std::string& error)
    {
        return ordered_json { { "channel", "trelvo-fs" }, { "id", id }, { "ok", false }, { "error", error } }.dump();
    }
    // Takes the id already serialised plus the remaining fields. E.g.
    // ok(R"(1,"ok":true,"result":null)") yields
    // {"channel":"trelvo-fs","id":1,"ok":true,"result":null}; a string id must carry its own
    // quotes.
    static std::string ok(const std::string& id_and_result)
    {
        return R"({"channel":"trelvo-fs","id":)" + id_and_result + "}";
    }
};

TEST_F(FileBridgeTest, TextRoundTripLandsInTheOpenAppsDataDirectoryOnly)
{
    // The text is h, one two-byte character, llo and a newline: 7 bytes, the size that stat
    // expects below.
    EXPECT_EQ(bridge(request(1, "writeTextFile", { { "path", "a.txt" }, { "data", "h\xc3\xa9llo\n" } })).dump(),
        ok(R"(1,"ok":true,"result":null)"));
    EXPECT_EQ(testing::read_file(stored("a.txt")), "h\xc3\xa9llo\n");
    // Neither the neighbouring app's data nor the notes folder outside data receives the file.
    EXPECT_FALSE(fs::exists(apps_dir() + "/other/data/a.txt"));
    EXPECT_FALSE(fs::exists(apps_dir() + "/notes/a.txt"));

    // A string id is echoed back unchanged.
    EXPECT_EQ(bridge(request("r-2", "readTextFile", { { "path", "a.txt" } })).dump(),
        ok(R"("r-2","ok":true,"result":"héllo\n")"));
    EXPECT_EQ(bridge(request(3, "exists", { { "path", "a.txt" } })).dump(), ok(R"(3,"ok":true,"result":true)"));
    EXPECT_EQ(bridge(request(4, "exists", { { "path", "missing" } })).dump(), ok(R"(4,"ok":true,"result":false)"));
    // stat of a missing path succeeds with null rather than failing.
    EXPECT_EQ(bridge(request(5, "stat", { { "path", "missing" } })).dump(), ok(R"(5,"ok":true,"result":null)"));

    auto stat = bridge(request(6, "stat", { { "path", "a.txt" } }));
    ASSERT_TRUE(stat.is_object()) << stat.dump();
    // mtime differs on every run, so it is checked to be an unsigned number and then zeroed before
    // the whole reply is compared as text.
    auto mtime = stat["result"]["mtime"];
    EXPECT_TRUE(mtime.is_number_unsigned()) << stat.dump();
    stat["result"]["mtime"] = 0;
    EXPECT_EQ(stat.dump(), ok(R"(6,"ok":true,"result":{"is_directory":false,"is_file":true,"size":7,"mtime":0})"));

    // A path that climbs out of the storage fails with the storage command's own text.
    ordered_json escape { { "path", "../../other/data/x.txt" }, { "data", "x" } };
    // The expected text comes from the command itself, called from the launcher page with appId,
    // so the test checks that the bridge passes the command's error through, not any fixed
    // wording.
    auto expected = command_error(
        "fs_write_text", { { "appId", "notes" }, { "path", "../../other/data/x.txt" }, { "data", "x" } });
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(bridge(request(7, "writeTextFile", escape)).dump(), failed(7, expected));
    EXPECT_FALSE(fs::exists(apps_dir() + "/other/data/x.txt"));
}

TEST_F(FileBridgeTest, BytesTravelAsBase64BothWays)
{
    EXPECT_EQ(bridge(request(1, "writeFile", { { "path", "b.bin" }, { "data", "AAEC/w==" } })).dump(),
        ok(R"(1,"ok":true,"result":null)"));
    EXPECT_EQ(testing::read_file(stored("b.bin")), std::string("\x00\x01\x02\xff", 4));
    EXPECT_EQ(bridge(request(2, "readFile", { { "path", "b.bin" } })).dump(), ok(R"(2,"ok":true,"result":"AAEC/w==")"));

    // Forgiving decoding: white space is dropped and the padding may be missing.
    EXPECT_EQ(bridge(request(3, "writeFile", { { "path", "c.bin" }, { "data", " AAEC\n/w" } })).dump(),
        ok(R"(3,"ok":true,"result":null)"));
    EXPECT_EQ(testing::read_file(stored("c.bin")), std::string("\x00\x01\x02\xff", 4));

    // Empty data writes an empty file, and it reads back as an empty string.
    EXPECT_EQ(bridge(request(4, "writeFile", { { "path", "e.bin" }, { "data", "" } })).dump(),
        ok(R"(4,"ok":true,"result":null)"));
    EXPECT_EQ(testing::read_file(stored("e.bin")), "");
    EXPECT_EQ(bridge(request(5, "readFile", { { "path", "e.bin" } })).dump(), ok(R"(5,"ok":true,"result":"")"));

    // A character outside the alphabet fails with an InvalidCharacterError prefix and creates no
    // file.
    auto bad = bridge(request(6, "writeFile", { { "path", "d.bin" }, { "data", "AA*A" } }));
    ASSERT_TRUE(bad.is_object()) << bad.dump();
    EXPECT_EQ(bad["ok"], false);
    EXPECT_TRUE(bad["error"].get<std::string>().starts_with("InvalidCharacterError: ")) << bad.dump();
    EXPECT_FALSE(fs::exists(stored("d.bin")));

    // Every byte value, over more than one encoding chunk, comes back unchanged.
    std::string bytes;
    // Byte i is 7*i mod 256; since 7 is odd, every run of 256 consecutive bytes holds each value
    // once.
    for (int i = 0; i < 100000; ++i)
        bytes.push_back(static_cast<char>((i * 7) % 256));
    // Written straight to disk, then read through the bridge and written back through it, so the
    // copy checks the encode and decode paths together.
    testing::write_file(stored("big.bin"), bytes);
    auto read = bridge(request(7, "readFile", { { "path", "big.bin" } }));
    ASSERT_TRUE(read.is_object() && read["ok"] == true) << read.dump().substr(0, 200);
    EXPECT_EQ(bridge(request(8, "writeFile", { { "path", "copy.bin" }, { "data", read["result"] } })).dump(),
        ok(R"(8,"ok":true,"result":null)"));
    // EXPECT_TRUE with == keeps gtest from printing 100000 bytes on a mismatch, as EXPECT_EQ
    // would.
    EXPECT_TRUE(testing::read_file(stored("copy.bin")) == bytes);
}

// Several mebibytes of every byte value, written and read back: the same bytes on
// disk and the same base64 in the reply.
TEST_F(FileBridgeTest, LargeFilesCrossByteForByte)
{
    // 5 MiB plus 2 bytes: 5242882 is not a multiple of 3, so the base64 ends in padding. The i >>
    // 10 term changes every 1024 bytes and breaks the 256-byte period of the first term, so a
    // repeated block shows up as a mismatch.
    std::vector<uint8_t> bytes(5 * 1024 * 1024 + 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 13 + (i >> 10)) & 255);
    std::string base64;
    // Encoded on the test side with append_base64; this string is both the written data and the
    // expected reply.
    trelvo::append_base64(base64, bytes);

    // Both calls wait 30000 ms instead of the default 5000, to allow for the size.
    EXPECT_EQ(bridge(request(1, "writeFile", { { "path", "large/one.bin" }, { "data", base64 } }), 30000).dump(),
        ok(R"(1,"ok":true,"result":null)"));
    EXPECT_TRUE(testing::read_file(stored("large/one.bin")) == std::string(bytes.begin(), bytes.end()));
    auto read = bridge(request(2, "readFile", { { "path", "large/one.bin" } }), 30000);
    ASSERT_TRUE(read.is_object() && read["ok"] == true) << read.dump().substr(0, 200);
    EXPECT_TRUE(read["result"] == base64);
}

// Every argument error of the byte operations reads as it always did.
TEST_F(FileBridgeTest, ByteOperationsFailWithTheirOldTexts)
{
    // Each row pairs args with the full error text. Ids start at 1 and keep counting through the
    // later checks, so every reply matches its own request.
    const std::pair<ordered_json, std::string> cases[] = {
        { { { "data", "AAE=" } }, "invalid argument `path` for command `fs_write_file`: missing required key" },
        { { { "path", 7 }, { "data", "AAE=" } },
            "invalid argument `path` for command `fs_write_file`: expected a string, found a number" },
        { { { "path", nullptr }, { "data", "" } },
            "invalid argument `path` for command `fs_write_file`: expected a string, found null" },
    };
    int id = 1;
    for (const auto& [args, error] : cases) {
        SCOPED_TRACE(args.dump());
        EXPECT_EQ(bridge(request(id, "writeFile", args)).dump(), failed(id, error));
        ++id;
    }
    EXPECT_EQ(bridge(request(id, "readFile", { { "path", false } })).dump(),
        failed(id, "invalid argument `path` for command `fs_read_file`: expected a string, found a boolean"));
    ++id;
    // A missing file fails with the operating system's text and error number.
    EXPECT_EQ(bridge(request(id, "readFile", { { "path", "missing.bin" } })).dump(),
        failed(id, "No such file or directory (os error 2)"));
    ++id;
    // Not base64: the decoder's own error, before any command runs.
    for (const ordered_json& data : { ordered_json("A"), ordered_json("AA*A"), ordered_json(12345) }) {
        auto bad = bridge(request(id, "writeFile", { { "path", "bad.bin" }, { "data", data } }));
        EXPECT_TRUE(bad["error"].get<std::string>().starts_with("InvalidCharacterError: ")) << bad.dump();
        ++id;
    }
    EXPECT_FALSE(fs::exists(stored("bad.bin")));
}

// One failure an app can meet: the request's op and args as script expressions, and
// the reply's error text exactly as the README gives it to app authors.
struct FailureText {
    // Names the row in SCOPED_TRACE.
    std::string label;
    // Script source, spliced unquoted into the request.
    std::string op;
    std::string args;
    std::string error;
};

// Rows depend on the files that EveryFailureTextReachesTheAppAsWritten prepares. remove and mkdir
// with a wrong recursive fail before touching d, so later rows still find d holding e. not_json
// uses a BigInt, which only a script request can carry.
const std::vector<FailureText> kFailureTexts = {
    { "missing_path", R"("readFile")", "{}",
        "invalid argument `path` for command `fs_read_file`: missing required key" },
    { "missing_text", R"("writeTextFile")", R"({ path: "x.txt" })",
        "invalid argument `data` for command `fs_write_text`: missing required key" },
    { "path_an_array", R"("readDir")", R"({ path: ["a"] })",
        "invalid argument `path` for command `fs_read_dir`: expected a string, found an array" },
    { "path_an_object", R"("stat")", R"({ path: { a: 1 } })",
        "invalid argument `path` for command `fs_stat`: expected a string, found an object" },
    { "recursive_a_string", R"("remove")", R"({ path: "d", recursive: "yes" })",
        "invalid argument `recursive` for command `fs_remove`: expected a boolean, found a string" },
    { "recursive_a_number", R"("mkdir")", R"({ path: "d", recursive: 1 })",
        "invalid argument `recursive` for command `fs_mkdir`: expected a boolean, found a number" },
    { "not_base64", R"("writeFile")", R"({ path: "x.bin", data: "AA*A" })",
        "InvalidCharacterError: The string contains invalid characters." },
    { "no_base64", R"("writeFile")", R"({ path: "x.bin" })",
        "InvalidCharacterError: The string contains invalid characters." },
    { "not_json", R"("readFile")", "{ path: 10n }", "TypeError: JSON.stringify cannot serialize BigInt." },
    { "escape", R"("readTextFile")", R"({ path: "a/../b" })", "Path escapes the app data directory." },
    { "list_nothing", R"("readDir")", R"({ path: "t/none" })", "Directory not found: t/none" },
    { "list_a_file", R"("readDir")", R"({ path: "t/all.bin" })", "Not a directory: t/all.bin" },
    { "text_not_utf8", R"("readTextFile")", R"({ path: "t/all.bin" })",
        "invalid utf-8 sequence of 1 bytes from index 128" },
    { "text_cut", R"("readTextFile")", R"({ path: "t/cut.txt" })", "incomplete utf-8 byte sequence from index 5" },
    { "nul", R"("readFile")", R"({ path: "t/a\u0000b" })", "file name contained an unexpected NUL byte" },
    { "read_the_root", R"("readFile")", R"({ path: "" })", "Is a directory (os error 21)" },
    { "file_higher_up", R"("readFile")", R"({ path: "t/all.bin/x" })", "Not a directory (os error 20)" },
    { "folder_exists", R"("mkdir")", R"({ path: "d" })", "File exists (os error 17)" },
    { "file_as_folder", R"("writeTextFile")", R"({ path: "t/all.bin/x", data: "x" })", "File exists (os error 17)" },
    { "folder_not_empty", R"("remove")", R"({ path: "d" })", "Directory not empty (os error 39)" },
};

TEST_F(FileBridgeTest, EveryFailureTextReachesTheAppAsWritten)
{
    std::string every_byte;
    for (int i = 0; i < 256; ++i)
        every_byte.push_back(static_cast<char>(i));
    // d holds e, so mkdir d finds it existing and a non-recursive remove of d finds it not empty.
    fs::create_directories(stored("t"));
    fs::create_directories(stored("d/e"));
    testing::write_file(stored("t/all.bin"), every_byte);
    // Hello is five bytes, so the cut sequence starts at index 5, which text_cut expects. Bytes 0
    // to 127 of all.bin are ASCII, so index 128 is the first invalid one in text_not_utf8.
    testing::write_file(stored("t/cut.txt"), "Hello\xE2\x82");

    int id = 1;
    for (const FailureText& row : kFailureTexts) {
        SCOPED_TRACE(row.label);
        // Built as script source, not JSON, so a row can hold a BigInt or unquoted keys.
        std::string request
            = R"({ channel: "trelvo-fs", id: )" + std::to_string(id) + ", op: " + row.op + ", args: " + row.args + " }";
        EXPECT_EQ(bridge_script(request).dump(), failed(id, row.error));
        ++id;
    }
    // No failing row wrote or removed anything.
    EXPECT_FALSE(fs::exists(stored("x.txt")));
    EXPECT_FALSE(fs::exists(stored("x.bin")));
    EXPECT_TRUE(fs::exists(stored("d/e")));
    EXPECT_EQ(testing::read_file(stored("t/all.bin")), every_byte);
}

TEST_F(FileBridgeTest, DirectoriesAreMadeListedAndRemoved)
{
    EXPECT_EQ(bridge(request(1, "mkdir", { { "path", "d/e" }, { "recursive", true } })).dump(),
        ok(R"(1,"ok":true,"result":null)"));
    EXPECT_TRUE(fs::is_directory(stored("d/e")));
    // Without recursive, a missing parent fails exactly as the command does with recursive false.
    auto no_parent = command_error("fs_mkdir", { { "appId", "notes" }, { "path", "x/y" }, { "recursive", false } });
    EXPECT_EQ(bridge(request(2, "mkdir", { { "path", "x/y" } })).dump(), failed(2, no_parent));

    testing::write_file(stored("d/f.txt"), "f");
    EXPECT_EQ(bridge(request(3, "readDir", { { "path", "d" } })).dump(),
        ok(R"(3,"ok":true,"result":[{"name":"e","is_directory":true,"is_file":false},)"
           R"({"name":"f.txt","is_directory":false,"is_file":true}])"));

    auto not_empty = command_error("fs_remove", { { "appId", "notes" }, { "path", "d" }, { "recursive", false } });
    // recursive null fails like recursive false, with the not-empty error, and d stays.
    EXPECT_EQ(bridge(request(4, "remove", { { "path", "d" }, { "recursive", nullptr } })).dump(), failed(4, not_empty));
    EXPECT_TRUE(fs::exists(stored("d/f.txt")));
    auto not_boolean = command_error("fs_remove", { { "appId", "notes" }, { "path", "d" }, { "recursive", "yes" } });
    EXPECT_EQ(bridge(request(5, "remove", { { "path", "d" }, { "recursive", "yes" } })).dump(), failed(5, not_boolean));
    EXPECT_TRUE(fs::exists(stored("d/f.txt")));

    EXPECT_EQ(bridge(request(6, "remove", { { "path", "d" }, { "recursive", true } })).dump(),
        ok(R"(6,"ok":true,"result":null)"));
    EXPECT_FALSE(fs::exists(stored("d")));
}

TEST_F(FileBridgeTest, UnknownOperationsAndMissingArgumentsFail)
{
    // An unknown op, or a missing one shown as undefined, is refused with the op named in the
    // text.
    EXPECT_EQ(bridge(request(7, "copy", { { "path", "a" } })).dump(),
        ok(R"(7,"ok":false,"error":"Error: Unknown Trelvo-Fs operation: copy")"));
    EXPECT_EQ(bridge({ { "channel", "trelvo-fs" }, { "id", 8 } }).dump(),
        ok(R"(8,"ok":false,"error":"Error: Unknown Trelvo-Fs operation: undefined")"));

    // Without args, the reply carries the command's own missing-path error.
    auto no_path = command_error("fs_read_text", { { "appId", "notes" } });
    EXPECT_NE(no_path.find("path"), std::string::npos) << no_path;
    EXPECT_EQ(bridge({ { "channel", "trelvo-fs" }, { "id", 9 }, { "op", "readTextFile" } }).dump(), failed(9, no_path));
}

TEST_F(FileBridgeTest, RequestsThatAreNotAcceptedGetNoReplyAndWriteNothing)
{
    ordered_json write { { "path", "ignored.txt" }, { "data", "x" } };
    // Ids 0, false and "" get no reply; each wait is cut to 250 ms because the timeout is the
    // expected outcome.
    for (const ordered_json& id : { ordered_json(0), ordered_json(false), ordered_json("") })
        EXPECT_EQ(bridge(request(id, "writeTextFile", write), 250), "no reply") << id.dump();
    // The channel name must match exactly, including case.
    ordered_json wrong_channel = request(3, "writeTextFile", write);
    wrong_channel["channel"] = "Trelvo-Fs";
    EXPECT_EQ(bridge(wrong_channel, 250), "no reply");
    // Posted as JSON text rather than as an object.
    EXPECT_EQ(bridge(request(4, "writeTextFile", write).dump(), 250), "no reply");

    // A request from the launcher page itself, not from its frame.
    EXPECT_EQ(js(R"(return new Promise((resolve) => {
  let replied = false;
  window.addEventListener("message", (event) => { if (event.data && event.data.ok !== undefined) replied = true; });
  window.postMessage({ channel: "trelvo-fs", id: 5, op: "writeTextFile", args: { path: "ignored.txt", data: "x" } }, "*");
  setTimeout(() => resolve(replied), 250);
});)"),
        false);
    // Gives a request that was wrongly accepted time to reach disk before checking.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(stored("ignored.txt")));

    // A request from a frame inside the app, posted straight to the launcher page.
    testing::write_file(apps_dir() + "/notes/inner.html",
        R"(<script>top.postMessage({ channel: "trelvo-fs", id: 6, op: "writeTextFile",)"
        R"( args: { path: "ignored.txt", data: "x" } }, "*");</script>)");
    // outer.html relays like any hosted page, while its inner frame posts straight to the top
    // window.
    testing::write_file(apps_dir() + "/notes/outer.html", relay_page(R"(<iframe src="inner.html"></iframe>)"));
    // Counts id-6 messages from any source other than the app frame, so the test knows the inner
    // post arrived before checking that nothing was written.
    js(R"(window.innerRequests = 0;
window.addEventListener("message", (event) => {
  if (event.data && event.data.id === 6 && event.source !== appFrame.contentWindow) window.innerRequests++;
});
return null;)");
    // The go answer comes before navigation, so the inner post and the new page are awaited
    // separately.
    ASSERT_TRUE(tell_hosted_app({ { "go", "outer.html" } }));
    wait_for("window.innerRequests === 1");
    EXPECT_TRUE(wait_for_hosted_app().ends_with("/notes/outer.html"));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_FALSE(fs::exists(stored("ignored.txt")));

    // The same request is answered once it has a true id.
    EXPECT_EQ(bridge(request(1, "writeTextFile", write)).dump(), ok(R"(1,"ok":true,"result":null)"));
    EXPECT_EQ(testing::read_file(stored("ignored.txt")), "x");
}

TEST_F(FileBridgeTest, RequestWhileTheLibraryIsShownIsIgnored)
{
    // Going back clears currentAppId and blanks the frame; both are awaited before posting.
    click("#back-btn");
    wait_for(
        "currentAppId === null && document.getElementById('app-frame').contentWindow.location.href === 'about:blank'");
    // The blank frame shares the launcher page's origin, so its own realm can post.
    const char post_from_frame[] = R"(const frame = document.getElementById("app-frame").contentWindow;
return new Promise((resolve) => {
  let reply = "no reply";
  frame.addEventListener("message", (event) => { reply = event.data; });
  frame.Function('parent.postMessage({ channel: "trelvo-fs", id: 1, op: "writeTextFile", args: { path: "late.txt", data: "x" } }, "*");')();
  setTimeout(() => resolve(reply), 250);
});)";
    EXPECT_EQ(js(post_from_frame), "no reply");
    EXPECT_FALSE(fs::exists(stored("late.txt")));

    // The same post is answered while an app id is set: the library state alone kept it out.
    js("currentAppId = 'notes'; return null;");
    EXPECT_EQ(js(post_from_frame).dump(), ok(R"(1,"ok":true,"result":null)"));
    EXPECT_EQ(testing::read_file(stored("late.txt")), "x");
}

// A document with an opaque origin cannot be answered by origin, so its requests are
// not served at all: nothing is written for it.
TEST_F(FileBridgeTest, RequestFromAnOpaqueOriginIsIgnored)
{
    // A data: URL gives the frame's document an opaque origin, whose post arrives with
    // event.origin equal to the string "null"; the listener records that value.
    const char post_from_data_page[] = R"(const frame = document.getElementById("app-frame");
const page = "<script>parent.postMessage({ channel: 'trelvo-fs', id: 1, op: 'writeTextFile',"
  + " args: { path: 'opaque.txt', data: 'x' } }, '*');<" + "/script>";
return new Promise((resolve) => {
  let origin = null;
  const seen = (event) => { if (event.source === frame.contentWindow) origin = event.origin; };
  window.addEventListener("message", seen);
  frame.src = "data:text/html," + encodeURIComponent(page);
  setTimeout(() => { window.removeEventListener("message", seen); resolve(origin); }, 1000);
});)";
    EXPECT_EQ(js(post_from_data_page), "null");
    // Setting the frame's src directly leaves currentAppId at notes, so only the opaque origin
    // keeps the request out.
    EXPECT_EQ(js("return currentAppId;"), "notes");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(stored("opaque.txt")));
}

} // namespace
} // namespace trelvo::e2e
