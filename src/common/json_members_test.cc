/*
 * Checks JsonMembers and string_token_text. A table of valid texts compares the raw member text
 * found for a key, repaired lone surrogates included. A list of invalid texts expects the one
 * fixed error. A sweep moves each special character across every offset of a string. A last test
 * checks that an unrepaired text is viewed in place.
 */
#include "common/json_members.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// One row: the name, the text read, the key asked for, and the expected raw text, or nullopt when
// find should give nothing.
struct MemberCase {
    std::string name;
    std::string json;
    std::string key;
    std::optional<std::string> member;
};

class JsonMembersTest : public ::testing::TestWithParam<MemberCase> { };

TEST_P(JsonMembersTest, GivesTheRawTextOfTheMember)
{
    auto members = JsonMembers::read(GetParam().json);
    ASSERT_TRUE(members) << members.error_text();
    std::optional<std::string> member;
    // The view is copied so that it compares with the row's optional<string>, which stays nullopt
    // when the member is absent.
    if (auto found = members->find(GetParam().key))
        member = std::string(*found);
    EXPECT_EQ(member, GetParam().member);
}

INSTANTIATE_TEST_SUITE_P(Objects, JsonMembersTest,
    ::testing::ValuesIn(std::vector<MemberCase> {
        { "String", R"({"path":"a/b"})", "path", R"("a/b")" },
        { "SecondMember", R"({"appId":"x","path":"y"})", "path", R"("y")" },
        { "WhiteSpaceEverywhere", " \n{ \"path\" :\t\"y\" , \"data\" : [ 1 , 2 ] }\r\n", "data", "[ 1 , 2 ]" },
        { "Boolean", R"({"recursive":true})", "recursive", "true" },
        { "Null", R"({"recursive":null})", "recursive", "null" },
        { "Number", R"({"path":-1.5e3})", "path", "-1.5e3" },
        { "NestedValuesSkipped", R"({"a":{"path":[1,{"b":"]}"}]},"path":"p"})", "path", R"("p")" },
        { "EscapedQuotesAndBraces", R"({"a":"x\"}{,","path":"p\\"})", "path", R"("p\\")" },
        { "EscapedKey", R"({"app\u0049d":"x"})", "appId", R"("x")" },
        { "LastOfRepeatedKeysCounts", R"({"path":"a","path":"b"})", "path", R"("b")" },
        { "KeyComparedExactly", R"({"Path":"a","path ":"b"})", "path", std::nullopt },
        { "Missing", R"({"appId":"x"})", "path", std::nullopt },
        { "OnlyInANestedObject", R"({"args":{"path":"x"}})", "path", std::nullopt },
        { "EmptyObject", "{}", "path", std::nullopt },
        { "Array", R"([{"path":"x"}])", "path", std::nullopt },
        { "TopLevelString", R"("path")", "path", std::nullopt },
        { "TopLevelNull", "null", "path", std::nullopt },
        // A lone surrogate escape reads as the escape of U+FFFD, in values and keys.
        { "LoneHighSurrogate", R"({"path":"a\ud800b"})", "path", R"("a\ufffdb")" },
        { "LoneLowSurrogate", R"({"path":"\uDC00"})", "path", R"("\ufffd")" },
        { "SurrogatePairKept", R"({"path":"\ud83d\ude00\ud800"})", "path", R"("\ud83d\ude00\ufffd")" },
        { "EscapedBackslashBeforeU", R"({"path":"\\ud800"})", "path", R"("\\ud800")" },
        { "LoneSurrogateInAKey", R"({"\ud800":1,"path":"p"})", "\xEF\xBF\xBD", "1" },
        { "LoneSurrogateInANestedValue", R"({"a":["\udfff"],"path":"p"})", "a", R"(["\ufffd"])" },
        { "DeeplyNestedValueSkipped",
            R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"path":"p"})", "path", R"("p")" },
        { "MultiByteCharacters", "{\"path\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}", "path",
            "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"" },
        { "LargeNumbers", R"({"a":1e308,"b":18446744073709551616,"path":-1e-400})", "path", "-1e-400" },
    }),
    [](const auto& info) { return info.param.name; });

TEST(JsonMembersTest, InvalidJsonFails)
{
    for (std::string json : { "", "{", R"({"path":})", R"({"path":"a",})", "{path:1}", "{\"a\":\"\xff\"}",
             R"({"path":"\ud800)", R"({"path":"\ud8"})", R"(\ud800)", R"({"path":"a)", R"({"path":"a\"})",
             R"({"path":"a\x"})", R"({"path":"\u12G4"})", "{\"path\":\"a\tb\"}", "{\"path\":\"\xC0\xAF\"}",
             "{\"path\":\"\xED\xA0\x80\"}", "{\"path\":\"\xF4\x90\x80\x80\"}", "{\"path\":\"\xE2\x82\"}", R"({"a":01})",
             R"({"a":1.})", R"({"a":-})", R"({"a":1e})", R"({"a":tru})", R"({"a":1.8e308})", R"({"a":[1,2})",
             R"({"a":1}})", R"({"a" 1})", R"({"a":1} x)", "[[[" }) {
        auto members = JsonMembers::read(json);
        ASSERT_FALSE(members) << json;
        EXPECT_EQ(members.error_text(), "the arguments are not valid JSON");
    }
}

// Strings of every length up to a few words, with a character that ends a run of plain
// ones at every place: found whole and read back exactly, or refused where that
// character may not stand unescaped.
TEST(JsonMembersTest, ReadsStringsWhateverWhereTheirSpecialCharactersFall)
{
    // Each pair is the text written inside the string and what it decodes to; the empty pair
    // yields plain strings of every length.
    const std::vector<std::pair<std::string, std::string>> specials { { "\\\"", "\"" }, { "\\\\", "\\" },
        { "\\n", "\n" }, { "\\u00e9", "\xC3\xA9" }, { "\xC3\xA9", "\xC3\xA9" },
        { "\\ud83d\\ude00", "\xF0\x9F\x98\x80" }, { "\\ud800", "\xEF\xBF\xBD" }, { "", "" } };
    // Up to 19 plain bytes before and 11 after put the special character at each offset of an
    // eight-byte run, with the string ending at each offset too.
    for (size_t before = 0; before < 20; ++before) {
        for (size_t after = 0; after < 12; ++after) {
            for (const auto& [escaped, text] : specials) {
                std::string token = "\"" + std::string(before, 'a') + escaped + std::string(after, 'c') + "\"";
                // A member follows, so a string end that is misread also spoils "next".
                std::string json = R"({"path":)" + token + R"(,"next":1})";
                auto members = JsonMembers::read(json);
                ASSERT_TRUE(members) << json;
                ASSERT_TRUE(members->find("path")) << json;
                // The token passed in keeps its quotes; the decoded text it is compared with has
                // none.
                EXPECT_EQ(string_token_text(*members->find("path")),
                    std::string(before, 'a') + text + std::string(after, 'c'))
                    << json;
                EXPECT_EQ(members->find("next"), "1") << json;
            }
            // A quote or backslash leaves the string unterminated or badly escaped, the control
            // bytes must be escaped, and the last two bytes never begin well-formed UTF-8 here.
            for (std::string bad : { "\"", "\x01", "\x1f", "\\", "\xff", "\xC3" }) {
                std::string json = R"({"path":")" + std::string(before, 'a') + bad + std::string(after, 'c') + R"("})";
                EXPECT_FALSE(JsonMembers::read(json)) << json;
            }
        }
    }
}

// The members of a text without lone surrogates point into it: nothing is copied.
TEST(JsonMembersTest, PointsIntoTheTextItRead)
{
    std::string json = R"({"data":"x"})";
    auto members = JsonMembers::read(json);
    ASSERT_TRUE(members);
    // In {"data":"x"} the value's opening quote sits at offset 8, so the view starts inside json
    // itself.
    EXPECT_EQ(members->find("data")->data(), json.data() + 8);
}

} // namespace
} // namespace trelvo
