/*
 * Checks the name record both ways: the exact bytes written for a range of names, and that they
 * read back unchanged. It also checks which hand-written record texts yield a name and which yield
 * none. A last test fixes the JSON form of AppInfo.
 */
#include "importer/name_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "importer/app_info.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::importer {
namespace {

using trelvo::testing::read_file;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;

// One name with the exact record bytes expected for it; the label becomes the test's name.
struct RecordCase {
    std::string label;
    std::string name;
    std::string text;
};

const std::vector<RecordCase> kRecordCases = {
    { "Plain", "My App", R"({"name":"My App"})" },
    { "QuoteAndBackslash", "a\"b\\c", R"({"name":"a\"b\\c"})" },
    { "ShortEscapes", "\b\t\n\f\r", R"({"name":"\b\t\n\f\r"})" },
    { "OtherControls", std::string("\x00\x01\x1f", 3), R"({"name":"\u0000\u0001\u001f"})" },
    { "SolidusDeleteAndNonAscii", "a/b\x7F\xC3\xA9\xF0\x9F\x98\x80", "{\"name\":\"a/b\x7F\xC3\xA9\xF0\x9F\x98\x80\"}" },
    { "Empty", "", R"({"name":""})" },
};

class NameRecordTextTest : public ::testing::TestWithParam<RecordCase> { };

TEST_P(NameRecordTextTest, WritesTheCompactRecordAndReadsItBack)
{
    // Checks the text, the bytes on disk and the read-back, so that writing and reading agree for
    // each case.
    EXPECT_EQ(name_record_text(GetParam().name), GetParam().text);
    ScopedTempDir app;
    ASSERT_TRUE(write_name_record(app.path(), GetParam().name));
    EXPECT_EQ(read_file(app / ".trelvo-desktop.json"), GetParam().text);
    EXPECT_EQ(read_name_record(app.path()), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameRecordTextTest, ::testing::ValuesIn(kRecordCases), [](const auto& info) { return info.param.label; });

struct ReadCase {
    std::string label;
    std::string content;
    std::optional<std::string> name;
};

const std::vector<ReadCase> kReadCases = {
    { "WhitespaceAround", " \t\r\n{ \"name\" : \"x\" }\n ", "x" },
    { "OtherMembersIgnored", R"({"id":"q","name":"x","extra":[1]})", "x" },
    { "EscapedName", R"({"name":"\u00e9\ud83d\ude00"})", "\xC3\xA9\xF0\x9F\x98\x80" },
    { "EmptyName", R"({"name":""})", "" },
    { "NumberName", R"({"name":1})", std::nullopt },
    { "NullName", R"({"name":null})", std::nullopt },
    { "ObjectName", R"({"name":{}})", std::nullopt },
    { "Array", R"(["name"])", std::nullopt },
    { "NoName", R"({"title":"x"})", std::nullopt },
    { "NotJson", "name = x", std::nullopt },
    { "TrailingText", R"({"name":"x"} x)", std::nullopt },
    { "TwoValues", R"({"name":"x"}{"name":"y"})", std::nullopt },
    { "ByteOrderMark", "\xEF\xBB\xBF{\"name\":\"x\"}", std::nullopt },
    { "NotUtf8", "{\"name\":\"\xFF\"}", std::nullopt },
    { "Empty", "", std::nullopt },
    { "LoneSurrogate", R"({"name":"\ud800"})", std::nullopt },
};

class NameRecordReadTest : public ::testing::TestWithParam<ReadCase> { };

TEST_P(NameRecordReadTest, ReadsOnlyAStringNameOfOneJsonObject)
{
    ScopedTempDir app;
    write_file(app / ".trelvo-desktop.json", GetParam().content);
    EXPECT_EQ(read_name_record(app.path()), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Records, NameRecordReadTest, ::testing::ValuesIn(kReadCases), [](const auto& info) { return info.param.label; });

TEST(NameRecordReadTest, AMissingRecordOrADirectoryGivesNothing)
{
    ScopedTempDir app;
    EXPECT_EQ(read_name_record(app.path()), std::nullopt);
    // A directory where the record should be is not a regular file, so it gives no name either.
    ASSERT_EQ(::mkdir((app / ".trelvo-desktop.json").c_str(), 0777), 0);
    EXPECT_EQ(read_name_record(app.path()), std::nullopt);
}

TEST(AppInfoTest, WritesIdThenNameCompactly)
{
    // id comes before name, and quotes inside the name are escaped.
    EXPECT_EQ(to_json(AppInfo { "my-app", "my.app \"1\"" }), R"({"id":"my-app","name":"my.app \"1\""})");
    EXPECT_EQ(
        to_json(std::vector<AppInfo> { { "a", "A" }, { "b", "" } }), R"([{"id":"a","name":"A"},{"id":"b","name":""}])");
    EXPECT_EQ(to_json(std::vector<AppInfo> {}), "[]");
}

} // namespace
} // namespace trelvo::importer
