/*
 * Checks percent_decode against a table of paths and their exact expected bytes, one named test
 * per row. The rows cover two-digit escapes and "%+" escapes with one digit, percent signs that
 * stay as they are, bytes that are decoded only once, and ill-formed UTF-8 that becomes U+FFFD.
 */
#include "server/percent_decode.h"

#include <gtest/gtest.h>

namespace trelvo::server {
namespace {

// The instantiation's name generator makes `name` the test's name, so each name must be unique and
// may hold only letters, digits and underscores.
struct DecodeCase {
    const char* name;
    std::string input;
    std::string expected;
};

class PercentDecode : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(PercentDecode, DecodesByteByByte)
{
    EXPECT_EQ(percent_decode(GetParam().input), GetParam().expected);
}

// Worked example: "%+A" takes the single digit A, 10, and yields a line feed. "%-A" and "%+G" are
// no escapes and stay as they are. In "%2541" only "%25" is decoded, and the "41" after it is
// copied.
INSTANTIATE_TEST_SUITE_P(Cases, PercentDecode,
    ::testing::ValuesIn(std::vector<DecodeCase> {
        { "space", "/a%20b", "/a b" },
        { "plus_stays_plus", "/a+b", "/a+b" },
        { "two_byte_character", "/caf%C3%A9", "/caf\xC3\xA9" },
        { "lower_and_mixed_case_digits", "/%c3%A9", "/\xC3\xA9" },
        { "escape_at_the_very_end", "/x%41", "/xA" },
        { "one_digit_at_the_end_stays", "/x%4", "/x%4" },
        { "lone_percent_at_the_end_stays", "/x%", "/x%" },
        { "not_hexadecimal_stays", "/%zz", "/%zz" },
        { "percent_before_an_escape", "/%%41", "/%A" },
        { "plus_and_one_digit", "%+A", "\n" },
        { "plus_and_lower_digit", "%+f", "\x0F" },
        { "minus_is_no_escape", "%-A", "%-A" },
        { "plus_and_no_digit", "%+G", "%+G" },
        { "percent_before_two_byte_character", "/%\xC3\xA9x", "/%\xC3\xA9x" },
        { "digit_then_two_byte_character", "/%a\xC3\xA9", "/%a\xC3\xA9" },
        { "decoded_bytes_are_not_decoded_again", "/%2541", "/%41" },
        { "slash", "/app%2Findex.html", "/app/index.html" },
        { "dots", "/%2e%2e/x", "/../x" },
        { "question_mark", "/a%3Fb.txt", "/a?b.txt" },
        { "nul_byte", "/a%00b", std::string("/a\0b", 4) },
        { "invalid_byte_becomes_replacement", "/%FF", "/\xEF\xBF\xBD" },
        { "truncated_sequence_becomes_replacement", "/%E2%82", "/\xEF\xBF\xBD" },
        { "empty", "", "" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::server
