/*
 * Tests the two byte-array codec functions. Table-driven suites feed JSON texts to
 * parse_byte_array and compare either the decoded bytes or the exact failure text. Plain tests
 * check the compact text that append_byte_array writes after whatever the string already holds. A
 * round trip of all 256 values ties the two functions together. Each table row carries a name that
 * the lambda given to INSTANTIATE_TEST_SUITE_P turns into its test name, so names must stay valid
 * gtest identifiers.
 */
#include "fs/byte_codec.h"

#include <gtest/gtest.h>

namespace trelvo::fs {
namespace {

// One accepted input: the JSON text and the exact bytes it must decode to.
struct ParseCase {
    std::string name;
    std::string text;
    std::vector<uint8_t> bytes;
};

class ParseByteArrayAccepts : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseByteArrayAccepts, Decodes)
{
    auto parsed = parse_byte_array(GetParam().text);
    // Asserting first keeps the dereference below from touching a failed result, and prints the
    // parser's reason when a case is wrongly refused.
    ASSERT_TRUE(parsed) << parsed.error_text();
    EXPECT_EQ(*parsed, GetParam().bytes);
}

// "three_digits" takes values on either side of 200 and 250, where the second and then the third
// digit start to limit the range. "minus_zero" is the one signed text that is accepted.
INSTANTIATE_TEST_SUITE_P(Cases, ParseByteArrayAccepts,
    ::testing::ValuesIn(std::vector<ParseCase> {
        { "empty", "[]", {} },
        { "empty_with_space", " [ \t\r\n ] ", {} },
        { "one", "[7]", { 7 } },
        { "bounds", "[0,255]", { 0, 255 } },
        { "three_digits", "[100,199,200,249,250]", { 100, 199, 200, 249, 250 } },
        { "spaces_everywhere", "\n[ 1 ,\t2\r\n, 3 ]\n", { 1, 2, 3 } },
        { "minus_zero", "[-0]", { 0 } },
    }),
    [](const auto& info) { return info.param.name; });

// One refused input and the full reason it must produce, compared as whole text.
struct RefusalCase {
    std::string name;
    std::string text;
    std::string error;
};

class ParseByteArrayRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ParseByteArrayRefuses, WithItsReason)
{
    auto parsed = parse_byte_array(GetParam().text);
    // Asserting failure first keeps error_text from being read off a successful result.
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error_text(), GetParam().error);
}

// Element indexes count from 0, and offsets are 0-based byte positions in the text. For "[01]",
// '[' is at 0 and '0' at 1, so after the number 0 the parser expects ',' or ']' at 2. An over-long
// number is quoted as its first 20 characters plus "...". A complete JSON value of the wrong kind
// is reported as "found ...", while text that is not JSON at all fails at offset 0.
INSTANTIATE_TEST_SUITE_P(Cases, ParseByteArrayRefuses,
    ::testing::ValuesIn(std::vector<RefusalCase> {
        { "above_255", "[1,256]", "element 1 is 256, not an integer from 0 to 255" },
        { "negative", "[-1]", "element 0 is -1, not an integer from 0 to 255" },
        { "fraction", "[1,2,1.5]", "element 2 is 1.5, not an integer from 0 to 255" },
        { "integral_fraction", "[1.0]", "element 0 is 1.0, not an integer from 0 to 255" },
        { "exponent", "[1e2]", "element 0 is 1e2, not an integer from 0 to 255" },
        { "long_number", "[123456789012345678901234567890]",
            "element 0 is 12345678901234567890..., not an integer from 0 to 255" },
        { "string_element", "[\"1\"]", "element 0 is a string, not an integer from 0 to 255" },
        { "null_element", "[1,null]", "element 1 is null, not an integer from 0 to 255" },
        { "boolean_element", "[true]", "element 0 is true, not an integer from 0 to 255" },
        { "nested_array", "[[1]]", "element 0 is an array, not an integer from 0 to 255" },
        { "object_element", "[{}]", "element 0 is an object, not an integer from 0 to 255" },
        { "null", "null", "expected an array of integers from 0 to 255, found null" },
        { "string", "\"abc\"", "expected an array of integers from 0 to 255, found a string" },
        { "object", "{\"0\":1}", "expected an array of integers from 0 to 255, found an object" },
        { "number", "12", "expected an array of integers from 0 to 255, found a number" },
        { "nothing", " ", "expected an array of integers from 0 to 255, found nothing" },
        { "not_json", "abc", "expected an array at offset 0" },
        { "leading_zero", "[01]", "expected ',' or ']' at offset 2" },
        { "plus_sign", "[+1]", "expected a value at offset 1" },
        { "bare_minus", "[-]", "malformed number at offset 2" },
        { "bare_fraction", "[1.]", "malformed number at offset 3" },
        { "trailing_comma", "[1,]", "expected a value at offset 3" },
        { "leading_comma", "[,1]", "expected a value at offset 1" },
        { "missing_comma", "[1 2]", "expected ',' or ']' at offset 3" },
        { "unterminated", "[1,2", "unterminated array" },
        { "unterminated_after_comma", "[1, ", "unterminated array" },
        { "text_after", "[1] x", "unexpected text after the array at offset 4" },
        { "two_arrays", "[1][2]", "unexpected text after the array at offset 3" },
        { "misspelt_null", "[nul]", "expected a value at offset 1" },
    }),
    [](const auto& info) { return info.param.name; });

TEST(AppendByteArray, WritesCompactDecimalNumbers)
{
    std::string out = "prefix:";
    // The values sit on each side of the one/two-digit and two/three-digit boundaries, and the
    // prefix shows the array is appended, not assigned.
    append_byte_array(out, { 0, 9, 10, 99, 100, 255 });
    EXPECT_EQ(out, "prefix:[0,9,10,99,100,255]");
}

TEST(AppendByteArray, WritesAnEmptyArray)
{
    std::string out;
    append_byte_array(out, {});
    EXPECT_EQ(out, "[]");
}

TEST(AppendByteArray, EndsExactlyAfterAOneDigitLastElement)
{
    std::string out;
    append_byte_array(out, { 255, 1 });
    EXPECT_EQ(out, "[255,1]");
    // "[255,1]" is exactly 7 characters, so any stray byte after a one-digit last element would
    // change the size.
    EXPECT_EQ(out.size(), 7u);
}

TEST(ByteCodec, EveryValueSurvivesTheRoundTrip)
{
    std::vector<uint8_t> bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<uint8_t>(value));
    std::string text;
    append_byte_array(text, bytes);
    auto parsed = parse_byte_array(text);
    ASSERT_TRUE(parsed) << parsed.error_text();
    EXPECT_EQ(*parsed, bytes);
}

} // namespace
} // namespace trelvo::fs
