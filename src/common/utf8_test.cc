/*
 * Checks the UTF-8 helpers against fixed expectations. utf8_lossy is tested on one spelled-out
 * example and on a table of named cases. validate_utf8 is tested on a table of expected Utf8Error
 * values, and next_code_point with append_code_point on a round trip. Each table row's name
 * becomes the generated test's name, so a failure points at its case.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalSubpartOnce)
{
    // The Unicode Standard's own example of maximal subparts.
    std::string input = "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64";
    std::string fffd(kReplacementCharacter);
    EXPECT_EQ(utf8_lossy(input), "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d");
}

struct LossyCase {
    const char* name;
    std::string input;
    std::string expected;
};

class Utf8LossyTable : public ::testing::TestWithParam<LossyCase> { };

TEST_P(Utf8LossyTable, Decodes)
{
    EXPECT_EQ(utf8_lossy(GetParam().input), GetParam().expected);
}

// A std::string built once from kReplacementCharacter, so the rows below can join replacements
// with + (two string views cannot be concatenated).
const std::string R(kReplacementCharacter);

INSTANTIATE_TEST_SUITE_P(Cases, Utf8LossyTable,
    ::testing::ValuesIn(std::vector<LossyCase> {
        { "ascii", "plain", "plain" },
        { "valid_multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" },
        { "overlong_two_bytes", "\xC0\xAF", R + R },
        { "surrogate", "\xED\xA0\x80", R + R + R },
        { "above_max", "\xF4\x90\x80\x80", R + R + R + R },
        { "truncated_at_end", "ab\xE2\x82", "ab" + R },
        { "lone_continuation", "\x80", R },
        { "ff_byte", "x\xFFy", "x" + R + "y" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

struct ValidateCase {
    const char* name;
    std::string input;
    std::optional<Utf8Error> expected;
};

class Utf8ValidateTable : public ::testing::TestWithParam<ValidateCase> { };

TEST_P(Utf8ValidateTable, ReportsValidLengthAndBadSubpart)
{
    // Utf8Error has a defaulted ==, so the optional comparison checks both valid_up_to and
    // error_length; an absent error_length means the input ended mid-sequence, as in
    // incomplete_at_end.
    EXPECT_EQ(validate_utf8(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ValidateTable,
    ::testing::ValuesIn(std::vector<ValidateCase> {
        { "valid", "h\xC3\xA9llo", std::nullopt },
        { "empty", "", std::nullopt },
        { "bad_lead", "ab\xFF", Utf8Error { 2, 1 } },
        { "bad_second_byte", "a\xE2\x28\xA1", Utf8Error { 1, 1 } },
        { "bad_third_byte", "a\xE2\x82\x28", Utf8Error { 1, 2 } },
        { "incomplete_at_end", "abc\xF0\x9F\x98", Utf8Error { 3, std::nullopt } },
        { "surrogate", "\xED\xA0\x80", Utf8Error { 0, 1 } },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8CodePoints, RoundTrip)
{
    std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::string rebuilt;
    std::vector<char32_t> points;
    // The loop has no increment: it relies on next_code_point moving at past each decoded point.
    for (std::size_t at = 0; at < text.size();) {
        char32_t cp = next_code_point(text, at);
        points.push_back(cp);
        append_code_point(rebuilt, cp);
    }
    // The extra parentheses keep the commas inside the braces from being read as EXPECT_EQ macro
    // arguments.
    EXPECT_EQ(points, (std::vector<char32_t> { U'a', 0xE9, 0x20AC, 0x1F600 }));
    EXPECT_EQ(rebuilt, text);
}

} // namespace
} // namespace trelvo
