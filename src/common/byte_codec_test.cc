/*
 * Tests the byte codec through its public functions. Table-driven cases list texts the JSON array
 * parser accepts, with their bytes, and texts it refuses, with their exact error strings. The
 * array writer's output and length are checked directly, and all 256 values make a round trip.
 * Base64 vectors are checked in both directions and against the coreutils base64 program on random
 * data. Each parameterised suite names its cases by their name field, so a failure shows which
 * input broke.
 */
#include "common/byte_codec.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/child_process.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

// One accepted JSON text and the bytes it must parse to; `name` becomes the test's name.
struct ParseCase {
    std::string name;
    std::string text;
    std::vector<uint8_t> bytes;
};

class ParseByteArrayAccepts : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseByteArrayAccepts, Decodes)
{
    auto parsed = parse_byte_array(GetParam().text);
    ASSERT_TRUE(parsed) << parsed.error_text();
    EXPECT_EQ(*parsed, GetParam().bytes);
}

// Covers white space around and inside the array, both ends of the byte range, the three-digit
// ranges, and -0 taken as 0.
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

// One refused input and its error text, matched exactly; shared by the JSON and the base64 refusal
// suites.
struct RefusalCase {
    std::string name;
    std::string text;
    std::string error;
};

class ParseByteArrayRefuses : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(ParseByteArrayRefuses, WithItsReason)
{
    auto parsed = parse_byte_array(GetParam().text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error_text(), GetParam().error);
}

// Offsets count characters from the start of the text: "[01]" fails at 2 because only the '0' is
// taken as a number, and "[-]" at 2 where a digit must follow the sign. Text that ends where more
// was needed, as "[1, ", reports "unterminated array" without an offset.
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

// Covers the one-, two- and three-digit boundaries and checks that text already in `out` is kept.
TEST(AppendByteArray, WritesCompactDecimalNumbers)
{
    std::string out = "prefix:";
    append_byte_array(out, { 0, 9, 10, 99, 100, 255 });
    EXPECT_EQ(out, "prefix:[0,9,10,99,100,255]");
}

TEST(AppendByteArray, WritesAnEmptyArray)
{
    std::string out;
    append_byte_array(out, {});
    EXPECT_EQ(out, "[]");
}

// The writer copies four characters per element into spare room; a one-digit last element leaves
// the most spare, so this checks that the result is trimmed to exactly 7 characters.
TEST(AppendByteArray, EndsExactlyAfterAOneDigitLastElement)
{
    std::string out;
    append_byte_array(out, { 255, 1 });
    EXPECT_EQ(out, "[255,1]");
    EXPECT_EQ(out.size(), 7u);
}

// Every byte value is written, then parsed back, so each entry of the writer's table is checked
// against the parser.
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

// Encodes into an empty string, giving just the base64 text.
std::string base64_of(const std::vector<uint8_t>& bytes)
{
    std::string out;
    append_base64(out, bytes);
    return out;
}

struct Base64Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string text;
};

class Base64Test : public ::testing::TestWithParam<Base64Case> { };

// Each case runs both ways: the bytes must encode to the text, and the text must decode back to
// the bytes.
TEST_P(Base64Test, EncodesAndDecodes)
{
    EXPECT_EQ(base64_of(GetParam().bytes), GetParam().text);
    auto decoded = parse_base64(GetParam().text);
    ASSERT_TRUE(decoded) << decoded.error_text();
    EXPECT_EQ(*decoded, GetParam().bytes);
}

// The test vectors of RFC 4648, section 10, and the ends of the alphabet.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Test,
    ::testing::ValuesIn(std::vector<Base64Case> {
        { "empty", {}, "" },
        { "f", { 'f' }, "Zg==" },
        { "fo", { 'f', 'o' }, "Zm8=" },
        { "foo", { 'f', 'o', 'o' }, "Zm9v" },
        { "foob", { 'f', 'o', 'o', 'b' }, "Zm9vYg==" },
        { "fooba", { 'f', 'o', 'o', 'b', 'a' }, "Zm9vYmE=" },
        { "foobar", { 'f', 'o', 'o', 'b', 'a', 'r' }, "Zm9vYmFy" },
        { "alphabet_ends", { 0, 1, 2, 251, 239, 190, 255, 255 }, "AAEC++++//8=" },
    }),
    [](const auto& info) { return info.param.name; });

// Encoding appends after what is already in `out` rather than replacing it.
TEST(Base64Test, AppendsToWhatIsThere)
{
    std::string out = "x:";
    append_base64(out, std::vector<uint8_t> { 'f', 'o' });
    EXPECT_EQ(out, "x:Zm8=");
}

class Base64Refuses : public ::testing::TestWithParam<RefusalCase> { };

TEST_P(Base64Refuses, WithItsReason)
{
    auto decoded = parse_base64(GetParam().text);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error_text(), GetParam().error);
}

// Length is checked before characters: white space or multi-byte characters that break the length
// are reported by the length, while ones that keep it a multiple of four are reported as the first
// bad byte with its offset.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Refuses,
    ::testing::ValuesIn(std::vector<RefusalCase> {
        { "unpadded", "Zm8", "base64 text of 3 characters, not a multiple of four" },
        { "one_too_many", "Zm9vY", "base64 text of 5 characters, not a multiple of four" },
        { "star", "Zm9*", "'*' at offset 3 is not a base64 character" },
        { "url_alphabet", "Zm9vYm-_", "'-' at offset 6 is not a base64 character" },
        { "white_space", "Zm9v\nYmE=", "base64 text of 9 characters, not a multiple of four" },
        { "line_break_in_group", "Zm\nvYmE=", "byte 10 at offset 2 is not a base64 character" },
        { "padding_in_the_middle", "Zg==Zm8=", "'=' at offset 2 is not a base64 character" },
        { "three_padding", "Z===", "'=' at offset 1 is not a base64 character" },
        { "only_padding", "====", "'=' at offset 0 is not a base64 character" },
        { "bad_before_padding", "Z*8=", "'*' at offset 1 is not a base64 character" },
        { "non_ascii", "Zm9\xC3\xA9", "base64 text of 5 characters, not a multiple of four" },
        { "non_ascii_group", "Zm\xC3\xA9", "byte 195 at offset 2 is not a base64 character" },
    }),
    [](const auto& info) { return info.param.name; });

// coreutils' base64 is the reference: random bytes of every length up to a few
// groups, and a larger block, encode to its text and decode back.
TEST(Base64Test, AgreesWithCoreutils)
{
    trelvo::testing::ScopedTempDir temp;
    // A fixed seed draws the same bytes on every run, so a failure can be reproduced.
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // Sizes 0 to 8 cover each remainder modulo three after zero, one and two whole groups; 65537
    // leaves a remainder of 2 after many groups.
    for (std::size_t size : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 100, 65537 }) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& value : bytes)
            value = static_cast<uint8_t>(byte(generator));
        std::string path = temp / "bytes.bin";
        trelvo::testing::write_file(path, std::string(bytes.begin(), bytes.end()));
        // -w0 turns off line wrapping, which the decoder would refuse as white space.
        auto reference = trelvo::testing::run_program({ "base64", "-w0", path });
        ASSERT_TRUE(reference) << reference.error_text();
        EXPECT_EQ(base64_of(bytes), *reference) << size;
        auto decoded = parse_base64(*reference);
        ASSERT_TRUE(decoded) << decoded.error_text();
        EXPECT_TRUE(*decoded == bytes) << size;
    }
}

// Decoding appends after what is there; a failure leaves it as it was.
TEST(AppendDecodedBase64, AppendsOrLeavesTheBytesAlone)
{
    // The two calls append 0, 1, 2 and then 255 after the existing 7.
    std::vector<uint8_t> bytes { 7 };
    ASSERT_TRUE(append_decoded_base64(bytes, "AAEC"));
    ASSERT_TRUE(append_decoded_base64(bytes, "/w=="));
    EXPECT_EQ(bytes, (std::vector<uint8_t> { 7, 0, 1, 2, 255 }));
    // The first group decodes before the '*' at offset 5 in the padded group is found; the
    // unchanged vector shows that those bytes are dropped again.
    auto refused = append_decoded_base64(bytes, "AAECA*==");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "'*' at offset 5 is not a base64 character");
    EXPECT_EQ(bytes, (std::vector<uint8_t> { 7, 0, 1, 2, 255 }));
}

} // namespace
} // namespace trelvo
