#include "common/json_members.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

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
    }),
    [](const auto& info) { return info.param.name; });

TEST(JsonMembersTest, InvalidJsonFails)
{
    for (std::string json : { "", "{", R"({"path":})", R"({"path":"a",})", "{path:1}", "{\"a\":\"\xff\"}",
             R"({"path":"\ud800)", R"({"path":"\ud8"})", R"(\ud800)" }) {
        auto members = JsonMembers::read(json);
        ASSERT_FALSE(members) << json;
        EXPECT_EQ(members.error_text(), "the arguments are not valid JSON");
    }
}

// The members of a text without lone surrogates point into it: nothing is copied.
TEST(JsonMembersTest, PointsIntoTheTextItRead)
{
    std::string json = R"({"data":"x"})";
    auto members = JsonMembers::read(json);
    ASSERT_TRUE(members);
    EXPECT_EQ(members->find("data")->data(), json.data() + 8);
}

} // namespace
} // namespace trelvo
