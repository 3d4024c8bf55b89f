/*
 * Covers the text helpers: a table of paths with the extension each must give, file stems, and
 * trimming and splitting with non-ASCII white space. It also covers sort keys under full
 * lowercasing and under a foreign process locale, and stable ordering by those keys.
 */
#include "common/text.h"

#include <gtest/gtest.h>
#include <locale.h>

namespace trelvo {
namespace {

struct ExtensionCase {
    const char* name;
    std::string path;
    std::optional<std::string> extension;
};

class ExtensionTable : public ::testing::TestWithParam<ExtensionCase> { };

TEST_P(ExtensionTable, FollowsTheLastDotOfTheName)
{
    auto got = file_extension(GetParam().path);
    // The view is copied into a string, so the comparison with the expected optional is by
    // content.
    std::optional<std::string> as_string;
    if (got)
        as_string = std::string(*got);
    EXPECT_EQ(as_string, GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtensionTable,
    ::testing::ValuesIn(std::vector<ExtensionCase> {
        { "plain", "/x/app.zip", "zip" },
        { "double_leading_dot", "..foo", "foo" },
        { "trailing_slash", "a.zip/", "zip" },
        { "trailing_dot_component", "a.zip/.", "zip" },
        { "ends_in_dot", "a.", "" },
        { "dot_file", ".zip", std::nullopt },
        { "dot_dot", "..", std::nullopt },
        { "parent_component", "x/a.zip/..", std::nullopt },
        { "no_dot", "README", std::nullopt },
        { "root", "/", std::nullopt },
        { "empty", "", std::nullopt },
        { "last_dot_wins", "archive.tar.gz", "gz" },
        { "dot_in_directory_only", "dir.d/file", std::nullopt },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileStem, DropsTheExtension)
{
    EXPECT_EQ(file_stem("/a/My App.zip"), "My App");
    // A leading dot alone is no extension, so the whole name is the stem.
    EXPECT_EQ(file_stem(".zip"), ".zip");
    EXPECT_EQ(file_stem("a.b.zip"), "a.b");
    EXPECT_EQ(file_stem("/"), std::nullopt);
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds)
{
    EXPECT_EQ(trim_unicode_white_space(" \t\xC2\xA0x y\xE3\x80\x80\n"), "x y");
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8B"
                                       "x"),
        "\xE2\x80\x8B"
        "x"); // U+200B is not white space
    EXPECT_EQ(trim_unicode_white_space("  "), "");
}

TEST(WhiteSpace, SplitsAtRuns)
{
    // The trailing \r is white space, so "HTTP/1.1" ends before it and no empty word follows.
    auto words = split_unicode_white_space("GET\t\xC2\xA0/a  HTTP/1.1\r");
    EXPECT_EQ(words, (std::vector<std::string_view> { "GET", "/a", "HTTP/1.1" }));
    EXPECT_TRUE(split_unicode_white_space(" \r ").empty());
}

TEST(SortKey, UsesFullLowercaseWithFinalSigma)
{
    EXPECT_EQ(sort_key("ABC"), "abc");
    EXPECT_EQ(sort_key("\xC4\xB0"), "i\xCC\x87"); // U+0130 -> i + U+0307
    EXPECT_EQ(sort_key("\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCF\x82"); // ΟΣ -> ος (final sigma)
    EXPECT_EQ(sort_key("\xCE\xA3\xCE\x9F"), "\xCF\x83\xCE\xBF"); // ΣΟ -> σο
}

TEST(SortKey, IgnoresTheProcessLocale)
{
    // A Turkish locale would map "I" to a dotless i; the key must not change.
    const char* previous = setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    // The test needs a tr_TR.UTF-8 locale installed; without one this assertion fails.
    ASSERT_NE(setlocale(LC_ALL, "tr_TR.UTF-8"), nullptr);
    EXPECT_EQ(sort_key("I"), "i");
    // Restores from a saved copy, because the string setlocale returned may be overwritten by the
    // next call.
    setlocale(LC_ALL, saved.c_str());
}

TEST(StableSortByName, OrdersByKeyAndKeepsTiesInPlace)
{
    // Keys compare byte by byte: "app-10" comes before "app-2" because '1' < '2', and the name
    // whose first byte is 0xC3 sorts after every ASCII letter.
    std::vector<std::string> names { "zeta", "Beta", "\xC3\xA9t\xC3\xA9", "alpha", "app-2", "app-10", "B", "b" };
    stable_sort_by_name(names, [](const std::string& n) -> const std::string& { return n; });
    // "B" and "b" share the key "b" and keep their input order.
    EXPECT_EQ(names,
        (std::vector<std::string> { "alpha", "app-10", "app-2", "B", "b", "Beta", "zeta", "\xC3\xA9t\xC3\xA9" }));
}

} // namespace
} // namespace trelvo
