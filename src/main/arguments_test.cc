/*
 * Tests the keyed-argument decoders against fake calls of a command named fs_demo. A parameterised
 * table runs each case through the same take methods the dispatcher uses and compares either the
 * decoded value, flattened to text, or the full argument-error text. Further tests cover an
 * eight-megabyte escaped string, the byte codec's own rejection reasons, bytes that crossed beside
 * the JSON text, and several keys read from one call.
 */
#include "main/arguments.h"

#include "common/byte_codec.h"
#include "main/testing/fake_shell.h"

#include <gtest/gtest.h>

namespace trelvo::main {
namespace {

using testing::FakeInvocation;
using testing::FakeShellHandle;
using testing::FakeWebView;

// Which of the three decoders a table case exercises; decode switches on it.
enum class Kind { text, boolean, bytes };

struct ArgumentCase {
    std::string name;
    std::optional<std::string> args; // absent: raw bytes
    Kind kind;
    std::string key;
    // The decoded value (bytes joined by ","), or the rejection's text.
    bool ok;
    // Compared with the decoded text when ok is true, otherwise with error_text(); rejection texts
    // are built with error() below.
    std::string expected;
};

// Decodes through the same take() the adapters use and writes what came out.
Result<std::string> decode(const ArgumentCase& c, shell::Invocation& call)
{
    // A fresh CallArguments per case, so the JSON text is read once, for this one key.
    CallArguments arguments(call);
    switch (c.kind) {
    case Kind::text: return TextArgument { c.key }.take(arguments);
    case Kind::boolean: {
        auto value = BooleanArgument { c.key }.take(arguments);
        if (!value)
            return value.error();
        // Booleans and byte arrays are flattened to text so every case compares a single string;
        // an error is passed on unchanged.
        return std::string(*value ? "true" : "false");
    }
    case Kind::bytes: {
        auto value = ByteArrayArgument { c.key }.take(arguments);
        if (!value)
            return value.error();
        std::string joined;
        for (uint8_t byte : *value)
            joined += (joined.empty() ? "" : ",") + std::to_string(byte);
        return joined;
    }
    }
    // Every listed case returns, so this is reached only with a Kind outside the three
    // enumerators.
    return Error("unreachable");
}

class ArgumentTest : public ::testing::TestWithParam<ArgumentCase> { };

TEST_P(ArgumentTest, DecodesOrNamesKeyCommandAndReason)
{
    // Decoding uses only the invocation, so the handle is given a directory path that need not
    // exist.
    FakeShellHandle handle(std::string("/nonexistent"));
    FakeWebView webview(handle);
    FakeInvocation call(webview, "fs_demo", GetParam().args);
    auto value = decode(GetParam(), call);
    if (GetParam().ok) {
        ASSERT_TRUE(value) << value.error_text();
        EXPECT_EQ(*value, GetParam().expected);
    } else {
        // Streams the decoded value so a wrongly accepted case shows what it decoded to.
        ASSERT_FALSE(value) << *value;
        EXPECT_EQ(value.error_text(), GetParam().expected);
    }
    // Decoding only reads arguments; answering is left to the dispatcher, so no answer may be
    // recorded.
    EXPECT_TRUE(call.answers.empty());
}

// Rebuilds the full rejection text for the fixed command fs_demo, so table entries give only the
// key and the reason.
std::string error(const std::string& key, const std::string& reason)
{
    return "invalid argument `" + key + "` for command `fs_demo`: " + reason;
}

// Cases worth noting: an array or null as the whole arguments reports the key as missing rather
// than a type error; a syntax error anywhere, even in a member not asked for, fails every key; a
// lone surrogate escape decodes to the replacement character while an escaped pair becomes one
// four-byte character, and a lone surrogate in another member does no harm; TextEveryEscape gives
// an explicit length of 15 because its expected text ends in a NUL byte.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentTest,
    ::testing::ValuesIn(std::vector<ArgumentCase> {
        { "Text", R"({"path":"a/b.txt"})", Kind::text, "path", true, "a/b.txt" },
        { "TextUnchanged", R"({"path":"  \u00e9\n\"x\" "})", Kind::text, "path", true, "  \xC3\xA9\n\"x\" " },
        { "EmptyText", R"({"path":""})", Kind::text, "path", true, "" },
        { "TextFromNumber", R"({"path":5})", Kind::text, "path", false,
            error("path", "expected a string, found a number") },
        { "TextFromNull", R"({"path":null})", Kind::text, "path", false,
            error("path", "expected a string, found null") },
        { "TextFromArray", R"({"data":[104,105]})", Kind::text, "data", false,
            error("data", "expected a string, found an array") },
        { "TextFromObject", R"({"path":{}})", Kind::text, "path", false,
            error("path", "expected a string, found an object") },
        { "TextMissing", R"({"appId":"x"})", Kind::text, "path", false, error("path", "missing required key") },
        { "True", R"({"recursive":true})", Kind::boolean, "recursive", true, "true" },
        { "False", R"({"recursive":false})", Kind::boolean, "recursive", true, "false" },
        { "BooleanFromNull", R"({"recursive":null})", Kind::boolean, "recursive", false,
            error("recursive", "expected a boolean, found null") },
        { "BooleanFromString", R"({"recursive":"true"})", Kind::boolean, "recursive", false,
            error("recursive", "expected a boolean, found a string") },
        { "BooleanFromNumber", R"({"recursive":1})", Kind::boolean, "recursive", false,
            error("recursive", "expected a boolean, found a number") },
        { "BooleanMissing", R"({})", Kind::boolean, "recursive", false, error("recursive", "missing required key") },
        { "Bytes", R"({"data":[0,1,255]})", Kind::bytes, "data", true, "0,1,255" },
        { "EmptyBytes", R"({"data":[]})", Kind::bytes, "data", true, "" },
        { "BytesMissing", R"({"path":"x"})", Kind::bytes, "data", false, error("data", "missing required key") },
        { "ArgumentsNotAnObject", R"(["x"])", Kind::text, "path", false, error("path", "missing required key") },
        { "ArgumentsNull", "null", Kind::boolean, "recursive", false, error("recursive", "missing required key") },
        { "ArgumentsNotJson", R"({"path":)", Kind::text, "path", false,
            error("path", "the arguments are not valid JSON") },
        { "InvalidElsewhere", R"({"path":"x","data":[1,]})", Kind::text, "path", false,
            error("path", "the arguments are not valid JSON") },
        { "LoneSurrogateText", R"({"path":"a\ud800"})", Kind::text, "path", true, "a\xEF\xBF\xBD" },
        { "LoneSurrogateElsewhere", R"({"data":"\udc00","path":"p"})", Kind::text, "path", true, "p" },
        { "RawBytes", std::nullopt, Kind::text, "path", false,
            error("path", "the arguments are raw bytes, not a JSON object") },
        { "TextEveryEscape", R"({"data":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC\u0000"})", Kind::text, "data", true,
            std::string("\"\\/\b\f\n\r\tA\xC3\xA9\xE2\x82\xAC\0", 15) },
        { "TextSurrogatePair", R"({"data":"a\ud83d\ude00b\uD83D\uDE00"})", Kind::text, "data", true,
            "a\xF0\x9F\x98\x80"
            "b\xF0\x9F\x98\x80" },
        { "TextHighSurrogateBeforeAnother", R"({"data":"\ud83d\ud83d\ude00"})", Kind::text, "data", true,
            "\xEF\xBF\xBD\xF0\x9F\x98\x80" },
        { "TextRawMultiByte", "{\"data\":\"\xC3\xA9\xF0\x9F\x98\x80\"}", Kind::text, "data", true,
            "\xC3\xA9\xF0\x9F\x98\x80" },
        { "TextBadEscape", R"({"data":"a\qb"})", Kind::text, "data", false,
            error("data", "the arguments are not valid JSON") },
        { "TextShortUnicodeEscape", R"({"data":"\u00e"})", Kind::text, "data", false,
            error("data", "the arguments are not valid JSON") },
        { "TextUnterminated", R"({"data":"abc)", Kind::text, "data", false,
            error("data", "the arguments are not valid JSON") },
        { "TextEndsInAnEscapedQuote", R"({"data":"abc\"})", Kind::text, "data", false,
            error("data", "the arguments are not valid JSON") },
        { "TextRawLineBreak", "{\"data\":\"a\nb\"}", Kind::text, "data", false,
            error("data", "the arguments are not valid JSON") },
        { "TextNotUtf8",
            "{\"data\":\"a\xFF"
            "b\"}",
            Kind::text, "data", false, error("data", "the arguments are not valid JSON") },
    }),
    [](const auto& info) { return info.param.name; });

// A text of megabytes with escapes all along it reads back exactly.
TEST(TextArgumentTest, ReadsALargeTextWithEscapesAllAlongIt)
{
    FakeShellHandle handle(std::string("/nonexistent"));
    FakeWebView webview(handle);
    std::string json = R"({"appId":"a","data":")";
    std::string expected;
    // Loops until expected reaches 8u << 20 = 8,388,608 bytes; each round adds escaped quotes, an
    // escaped é, a surrogate-pair escape and an escaped newline to json, and their decoded bytes
    // to expected.
    while (expected.size() < (8u << 20)) {
        // Both lines read expected.size() before this round's append to expected, so json and
        // expected carry the same number.
        json += "line \\\"" + std::to_string(expected.size()) + "\\\" caf\xC3\xA9 \\u00e9 \\ud83d\\ude00\\n";
        expected += "line \"" + std::to_string(expected.size()) + "\" caf\xC3\xA9 \xC3\xA9 \xF0\x9F\x98\x80\n";
    }
    json += R"("})";
    FakeInvocation call(webview, "fs_demo", json);
    CallArguments arguments(call);
    auto text = TextArgument { "data" }.take(arguments);
    ASSERT_TRUE(text) << text.error_text();
    // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing two eight-megabyte strings.
    EXPECT_TRUE(*text == expected);
}

// The byte array's reason is the storage codec's own text.
TEST(ByteArrayArgumentTest, RejectsWithTheCodecsReason)
{
    FakeShellHandle handle(std::string("/nonexistent"));
    FakeWebView webview(handle);
    // Each entry fails the codec a different way: out of range, negative, a fraction, a string,
    // null, an object, or exponent notation.
    for (std::string data : { "256", "-1", "1.5", "\"AAE=\"", "null", "{}", "1e2" }) {
        // Scalars are wrapped as the second element of an array, so "256" becomes [0,256] and the
        // failing element's index is 1; null, {} and the string stay the whole member.
        std::string member = data == "null" || data == "{}" || data.front() == '"' ? data : "[0," + data + "]";
        FakeInvocation call(webview, "fs_demo", R"({"data":)" + member + "}");
        CallArguments arguments(call);
        auto value = ByteArrayArgument { "data" }.take(arguments);
        ASSERT_FALSE(value) << member;
        // The expected reason comes from parse_byte_array on the same member text, so the check
        // holds whatever wording the codec uses.
        auto reason = trelvo::parse_byte_array(member);
        ASSERT_FALSE(reason) << member;
        EXPECT_EQ(value.error_text(), error("data", reason.error_text()));
    }
}

// Arrays of bytes that crossed beside the JSON text: taken by a byte-array argument
// as they are, and still "an array" for every other kind.
TEST(CallArgumentsTest, BytesBesideTheTextAreAnArray)
{
    FakeShellHandle handle(std::string("/nonexistent"));
    FakeWebView webview(handle);
    // Every key here crossed as bytes; path's empty vector still counts as bytes and so as an
    // array.
    std::map<std::string, std::vector<uint8_t>, std::less<>> crossed { { "data", { 0, 1, 255 } }, { "path", {} },
        { "recursive", { 1 } } };
    // The JSON text holds only appId, so data, path and recursive exist only among the crossed
    // bytes.
    FakeInvocation call(webview, "fs_demo", R"({"appId":"a"})", crossed);
    CallArguments arguments(call);
    EXPECT_EQ(ByteArrayArgument { "data" }.take(arguments).value(), (std::vector<uint8_t> { 0, 1, 255 }));
    EXPECT_EQ(TextArgument { "path" }.take(arguments).error_text(), error("path", "expected a string, found an array"));
    EXPECT_EQ(BooleanArgument { "recursive" }.take(arguments).error_text(),
        error("recursive", "expected a boolean, found an array"));
    // A key that did not cross as bytes is still taken from the JSON text of the same call.
    EXPECT_EQ(TextArgument { "appId" }.take(arguments).value(), "a");

    // The text must still be valid JSON, and bytes do not make a raw payload an object.
    FakeInvocation broken(webview, "fs_demo", R"({"appId":)", crossed);
    CallArguments unreadable(broken);
    EXPECT_EQ(
        ByteArrayArgument { "data" }.take(unreadable).error_text(), error("data", "the arguments are not valid JSON"));
    // With no JSON text at all, the raw-bytes rejection comes before any crossed bytes are
    // consulted.
    FakeInvocation raw(webview, "fs_demo", std::nullopt, crossed);
    CallArguments raw_arguments(raw);
    EXPECT_EQ(ByteArrayArgument { "data" }.take(raw_arguments).error_text(),
        error("data", "the arguments are raw bytes, not a JSON object"));
}

// Several keys of one call: each is taken from the one reading of its text, the same
// key twice gives the same value, and a reading that failed fails every key alike.
TEST(CallArgumentsTest, TakesEveryKeyFromOneReading)
{
    FakeShellHandle handle(std::string("/nonexistent"));
    FakeWebView webview(handle);
    FakeInvocation call(webview, "fs_demo", R"({"appId":"a","path":"p","recursive":true,"data":[7]})");
    CallArguments arguments(call);
    EXPECT_EQ(TextArgument { "appId" }.take(arguments).value(), "a");
    EXPECT_EQ(TextArgument { "path" }.take(arguments).value(), "p");
    // Taking the same key a second time finds it again in the cached reading and gives the same
    // value.
    EXPECT_EQ(TextArgument { "path" }.take(arguments).value(), "p");
    EXPECT_TRUE(BooleanArgument { "recursive" }.take(arguments).value());
    EXPECT_EQ(ByteArrayArgument { "data" }.take(arguments).value(), std::vector<uint8_t> { 7 });

    // The text ends after a comma, so the one reading fails and every key reports the same JSON
    // error.
    FakeInvocation broken(webview, "fs_demo", R"({"appId":"a",)");
    CallArguments unreadable(broken);
    EXPECT_EQ(
        TextArgument { "appId" }.take(unreadable).error_text(), error("appId", "the arguments are not valid JSON"));
    EXPECT_EQ(BooleanArgument { "recursive" }.take(unreadable).error_text(),
        error("recursive", "the arguments are not valid JSON"));
}

} // namespace
} // namespace trelvo::main
