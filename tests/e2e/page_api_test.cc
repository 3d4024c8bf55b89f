// The storage commands as the launcher page calls them through the page API
// (`trelvo.invoke`) in the real window: how texts and byte arrays cross to the host.
#include <filesystem>

#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using nlohmann::ordered_json;

class PageApiTest : public DesktopTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length > 0");
    }

    std::string stored(const std::string& path) const { return apps_dir() + "/notes/data/" + path; }

    // Calls `command` with the arguments object written in JavaScript; the answer as
    // {"resolved": value} or {"rejected": text}.
    ordered_json invoke(const std::string& command, const std::string& args_source)
    {
        return js("return window.trelvo.invoke(" + ordered_json(command).dump() + ", " + args_source
            + ").then((value) => ({ resolved: value }), (error) => ({ rejected: error }));");
    }
};

std::string argument_error(const std::string& command, const std::string& key, const std::string& reason)
{
    return "invalid argument `" + key + "` for command `" + command + "`: " + reason;
}

// A text with lone UTF-16 surrogates is stored as the page's own conversion to UTF-8
// (TextEncoder) makes it: U+FFFD for each; the call names no wrong key.
TEST_F(PageApiTest, ATextWithLoneSurrogatesIsStoredAsThePagesUtf8)
{
    const std::string text
        = R"("a" + String.fromCharCode(0xD800) + "b" + String.fromCharCode(0xDC00, 0xD83D, 0xDE00, 0xDBFF))";
    EXPECT_EQ(invoke("fs_write_text", "{ appId: 'notes', path: 's.txt', data: " + text + " }").dump(),
        R"({"resolved":null})");
    auto encoded = js("return Array.from(new TextEncoder().encode(" + text + "));");
    std::string expected;
    for (const auto& byte : encoded)
        expected.push_back(static_cast<char>(byte.get<int>()));
    EXPECT_EQ(expected,
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
    EXPECT_EQ(testing::read_file(stored("s.txt")), expected);
    EXPECT_EQ(invoke("fs_read_text", "{ appId: 'notes', path: 's.txt' }")["resolved"],
        "a\xEF\xBF\xBD"
        "b\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");

    // In a path too: the file is named as the page's UTF-8 names it.
    EXPECT_EQ(invoke("fs_write_text", "{ appId: 'notes', path: 'n' + String.fromCharCode(0xDFFF) + '.txt', data: 'x' }")
                  .dump(),
        R"({"resolved":null})");
    EXPECT_EQ(testing::read_file(stored("n\xEF\xBF\xBD.txt")), "x");

    // A byte array under a key with a lone surrogate does not spoil the call either.
    EXPECT_EQ(
        invoke("fs_write_file", "{ appId: 'notes', path: 'k.bin', data: [1, 2], [String.fromCharCode(0xD800)]: [3] }")
            .dump(),
        R"({"resolved":null})");
    EXPECT_EQ(testing::read_file(stored("k.bin")), "\x01\x02");
}

// Arrays of byte values cross as bytes, whatever their size, and come back unchanged.
TEST_F(PageApiTest, ByteArraysAreWrittenExactly)
{
    EXPECT_EQ(invoke("fs_write_file",
                  "{ appId: 'notes', path: 'all.bin', data: Array.from({ length: 300001 }, (_, i) => (i * 7 + (i >> "
                  "8)) & 255) }")
                  .dump(),
        R"({"resolved":null})");
    std::string expected;
    for (int i = 0; i < 300001; ++i)
        expected.push_back(static_cast<char>((i * 7 + (i >> 8)) & 255));
    EXPECT_TRUE(testing::read_file(stored("all.bin")) == expected);
    EXPECT_EQ(js("return window.trelvo.invoke('fs_read_file', { appId: 'notes', path: 'all.bin' }).then((v) => "
                 "Array.isArray(v) && v.length === 300001 && v.every((x, i) => x === ((i * 7 + (i >> 8)) & 255)));"),
        true);

    EXPECT_EQ(
        invoke("fs_write_file", "{ appId: 'notes', path: 'empty.bin', data: [] }").dump(), R"({"resolved":null})");
    EXPECT_EQ(testing::read_file(stored("empty.bin")), "");
    // What JSON writes as a byte value is one: -0, 1e2, a Number object.
    EXPECT_EQ(
        invoke("fs_write_file", "{ appId: 'notes', path: 'odd.bin', data: [-0, 1e2, new Number(5), 255.0] }").dump(),
        R"({"resolved":null})");
    EXPECT_EQ(testing::read_file(stored("odd.bin")), std::string("\x00\x64\x05\xff", 4));
}

// The launcher's file bridge asks for typed arrays: a Uint8Array crosses as bytes and
// bytes come back as a Uint8Array, byte for byte, over several mebibytes; without
// the option the same calls read as they always did.
TEST_F(PageApiTest, TypedArraysPassThroughWhenAskedFor)
{
    const std::string pattern = "(i) => (i * 7 + (i >> 9)) & 255";
    const int size = 3 * 1024 * 1024 + 1;
    EXPECT_EQ(js("const bytes = new Uint8Array(" + std::to_string(size) + ").map((_, i) => (" + pattern
                  + ")(i));"
                    " return window.trelvo.invoke('fs_write_file', { appId: 'notes', path: 'typed.bin', data: bytes },"
                    " { typedArrays: true });"),
        nullptr);
    std::string expected;
    for (int i = 0; i < size; ++i)
        expected.push_back(static_cast<char>((i * 7 + (i >> 9)) & 255));
    EXPECT_TRUE(testing::read_file(stored("typed.bin")) == expected);

    EXPECT_EQ(
        js("return window.trelvo.invoke('fs_read_file', { appId: 'notes', path: 'typed.bin' }, { typedArrays: true })"
           ".then((v) => [v instanceof Uint8Array, v.length, v.every((x, i) => x === ("
            + pattern + ")(i))]);")
            .dump(),
        "[true," + std::to_string(size) + ",true]");
    EXPECT_EQ(js("return window.trelvo.invoke('fs_read_file', { appId: 'notes', path: 'typed.bin' })"
                 ".then((v) => [Array.isArray(v), v.length, v[v.length - 1]]);")
                  .dump(),
        "[true," + std::to_string(size) + "," + std::to_string(static_cast<unsigned char>(expected.back())) + "]");

    EXPECT_EQ(js("return window.trelvo.invoke('fs_write_file', { appId: 'notes', path: 'empty.bin', data: new "
                 "Uint8Array(0) },"
                 " { typedArrays: true });"),
        nullptr);
    EXPECT_EQ(testing::read_file(stored("empty.bin")), "");
    EXPECT_EQ(
        js("return window.trelvo.invoke('fs_read_file', { appId: 'notes', path: 'empty.bin' }, { typedArrays: true })"
           ".then((v) => [v instanceof Uint8Array, v.length]);")
            .dump(),
        "[true,0]");
    EXPECT_EQ(invoke("fs_read_file", "{ appId: 'notes', path: 'empty.bin' }").dump(), R"({"resolved":[]})");
}

// Large bytes go to the host in pieces of 768 KiB ahead of their call: sizes at the
// edges of a piece arrive whole, as arrays of numbers and as typed arrays alike,
// and two byte arguments of one call keep their own pieces.
TEST_F(PageApiTest, BytesAtTheEdgesOfAPieceArriveWhole)
{
    const int piece = 3 << 18;
    for (int size : { piece - 1, piece, piece + 1, 2 * piece, 2 * piece + 2 }) {
        SCOPED_TRACE(size);
        for (const char* form : { "Array.from(bytes)", "bytes" }) {
            EXPECT_EQ(js("const bytes = new Uint8Array(" + std::to_string(size)
                          + ").map((_, i) => (i * 11 + (i >> 12)) & 255);"
                            " return window.trelvo.invoke('fs_write_file', { appId: 'notes', path: 'edge.bin', data: "
                          + form
                          + " },"
                            " { typedArrays: true });"),
                nullptr);
            std::string expected;
            for (int i = 0; i < size; ++i)
                expected.push_back(static_cast<char>((i * 11 + (i >> 12)) & 255));
            EXPECT_TRUE(testing::read_file(stored("edge.bin")) == expected) << form;
        }
    }
    // The call's own arguments decide which bytes are which: "data" is the second of two.
    EXPECT_EQ(js("const first = new Uint8Array(" + std::to_string(piece + 5)
                  + ").fill(1);"
                    " const data = new Uint8Array("
                  + std::to_string(piece * 2 + 7)
                  + ").fill(2);"
                    " return window.trelvo.invoke('fs_write_file', { first, appId: 'notes', path: 'two.bin', data },"
                    " { typedArrays: true });"),
        nullptr);
    EXPECT_TRUE(testing::read_file(stored("two.bin")) == std::string(piece * 2 + 7, '\x02'));

    // Calls made together run in the order they were made, pieces or not.
    EXPECT_EQ(js("const big = (fill) => new Uint8Array(" + std::to_string(piece * 2 + 1)
                  + ").fill(fill);"
                    " const calls = [window.trelvo.invoke('fs_write_file', { appId: 'notes', path: 'a.bin', data: "
                    "big(3) }, { typedArrays: true }),"
                    " window.trelvo.invoke('fs_stat', { appId: 'notes', path: 'a.bin' }),"
                    " window.trelvo.invoke('fs_write_file', { appId: 'notes', path: 'a.bin', data: [4] }),"
                    " window.trelvo.invoke('fs_write_file', { appId: 'notes', path: 'b.bin', data: big(5) }, { "
                    "typedArrays: true }),"
                    " window.trelvo.invoke('fs_read_file', { appId: 'notes', path: 'a.bin' })];"
                    " return Promise.all(calls).then((v) => [v[1].size, v[4]]);")
                  .dump(),
        "[" + std::to_string(piece * 2 + 1) + ",[4]]");
    EXPECT_TRUE(testing::read_file(stored("b.bin")) == std::string(piece * 2 + 1, '\x05'));
}

// With typed arrays asked for, every other value where bytes belong fails as before;
// a Uint8Array where a text belongs is an array, as an array of numbers is.
TEST_F(PageApiTest, TypedArraysChangeNoArgumentError)
{
    const std::pair<std::string, std::string> cases[] = {
        { "[1, 256]", "element 1 is 256, not an integer from 0 to 255" },
        { "'AAE='", "expected an array of integers from 0 to 255, found a string" },
        { "new Int8Array([1])", "expected an array of integers from 0 to 255, found an object" },
        { "new Uint8Array([1]).buffer", "expected an array of integers from 0 to 255, found an object" },
        { "null", "expected an array of integers from 0 to 255, found null" },
        { "undefined", "missing required key" },
    };
    for (const auto& [data, reason] : cases) {
        SCOPED_TRACE(data);
        EXPECT_EQ(js("return window.trelvo.invoke('fs_write_file', { appId: 'notes', path: 'bad.bin', data: " + data
                      + " }, { typedArrays: true }).then((value) => ({ resolved: value }), (error) => ({ rejected: "
                        "error }));")
                      .dump(),
            ordered_json({ { "rejected", argument_error("fs_write_file", "data", reason) } }).dump());
    }
    EXPECT_EQ(js("return window.trelvo.invoke('fs_write_text', { appId: 'notes', path: 't.txt', data: new "
                 "Uint8Array([104]) },"
                 " { typedArrays: true }).catch((error) => error);"),
        argument_error("fs_write_text", "data", "expected a string, found an array"));
    EXPECT_FALSE(std::filesystem::exists(apps_dir() + "/notes"));
}

struct BadDataCase {
    std::string name;
    std::string data_source; // JavaScript
    std::string reason;
};

// Every argument error for a byte array reads as it always did, and nothing is
// written. One window serves the whole table: each start of the program takes seconds.
TEST_F(PageApiTest, BadByteArraysAreRejectedWithTheSameTextsAndWriteNothing)
{
    const BadDataCase cases[] = {
        { "Above255", "[1, 256]", "element 1 is 256, not an integer from 0 to 255" },
        { "Negative", "[-1]", "element 0 is -1, not an integer from 0 to 255" },
        { "Fraction", "[0, 0, 1.5]", "element 2 is 1.5, not an integer from 0 to 255" },
        { "Huge", "[1e21]", "element 0 is 1e+21, not an integer from 0 to 255" },
        { "NumberText", "['1']", "element 0 is a string, not an integer from 0 to 255" },
        { "Null", "[1, null]", "element 1 is null, not an integer from 0 to 255" },
        { "Hole", "[1, , 2]", "element 1 is null, not an integer from 0 to 255" },
        { "NotANumber", "[NaN]", "element 0 is null, not an integer from 0 to 255" },
        { "Boolean", "[true]", "element 0 is true, not an integer from 0 to 255" },
        { "Nested", "[[1]]", "element 0 is an array, not an integer from 0 to 255" },
        { "ObjectElement", "[{}]", "element 0 is an object, not an integer from 0 to 255" },
        { "Base64Text", "'AAE='", "expected an array of integers from 0 to 255, found a string" },
        { "NullData", "null", "expected an array of integers from 0 to 255, found null" },
        { "TypedArray", "new Uint8Array([1, 2])", "expected an array of integers from 0 to 255, found an object" },
        { "Missing", "undefined", "missing required key" },
    };
    for (const BadDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invoke("fs_write_file", "{ appId: 'notes', path: 'bad.bin', data: " + c.data_source + " }").dump(),
            ordered_json({ { "rejected", argument_error("fs_write_file", "data", c.reason) } }).dump());
    }
    EXPECT_FALSE(std::filesystem::exists(apps_dir() + "/notes"));
}

// A byte array where a text or a boolean belongs is still "an array", and an earlier
// key still fails first.
TEST_F(PageApiTest, ByteArraysInOtherPlacesFailAsArrays)
{
    EXPECT_EQ(invoke("fs_write_text", "{ appId: 'notes', path: 't.txt', data: [104, 105] }").dump(),
        ordered_json({ { "rejected", argument_error("fs_write_text", "data", "expected a string, found an array") } })
            .dump());
    EXPECT_EQ(invoke("fs_remove", "{ appId: 'notes', path: 't.txt', recursive: [1] }").dump(),
        ordered_json({ { "rejected", argument_error("fs_remove", "recursive", "expected a boolean, found an array") } })
            .dump());
    EXPECT_EQ(invoke("fs_write_file", "{ appId: [1], path: [2], data: [3] }").dump(),
        ordered_json({ { "rejected", argument_error("fs_write_file", "appId", "expected a string, found an array") } })
            .dump());
    EXPECT_EQ(invoke("fs_write_file", "[1, 2, 3]").dump(),
        ordered_json({ { "rejected", argument_error("fs_write_file", "appId", "missing required key") } }).dump());
    EXPECT_FALSE(std::filesystem::exists(apps_dir() + "/notes"));
}

} // namespace
} // namespace trelvo::e2e
