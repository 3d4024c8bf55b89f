/*
 * Table-driven tests for the command-line reader. Each suite pairs a case struct with a
 * parameterised fixture, and each instantiation names every generated test after its case's name
 * field. The suites cover port parsing, reading --port and --dir from whole argument vectors, the
 * error message for the first argument that is not valid UTF-8, and the quoting of raw bytes.
 */
#include "engine/command_line.h"

#include <gtest/gtest.h>

namespace trelvo::engine {
namespace {

// One parse_port input and its expected result; nullopt marks a rejection.
struct PortCase {
    const char* name;
    std::string text;
    std::optional<uint16_t> expected;
};

class ParsePort : public ::testing::TestWithParam<PortCase> { };

TEST_P(ParsePort, AcceptsOnlyDecimalUpTo65535)
{
    EXPECT_EQ(parse_port(GetParam().text), GetParam().expected);
}

// Covers the range edges, leading zeros and the single leading plus. The rejections are values
// past 65535 (including more digits than any integer width holds), repeated or lone signs, minus
// signs, surrounding spaces, hexadecimal, decimal points, underscores and non-ASCII input.
INSTANTIATE_TEST_SUITE_P(Cases, ParsePort,
    ::testing::ValuesIn(std::vector<PortCase> {
        { "largest", "65535", 65535 },
        { "zero", "0", 0 },
        { "ordinary", "8080", 8080 },
        { "leading_zero", "080", 80 },
        { "many_leading_zeros", "00000000080", 80 },
        { "plus", "+80", 80 },
        { "too_large", "65536", std::nullopt },
        { "far_too_large", "99999", std::nullopt },
        { "digits_beyond_any_width", "1000000000000000000000", std::nullopt },
        { "two_pluses", "++80", std::nullopt },
        { "lone_plus", "+", std::nullopt },
        { "lone_minus", "-", std::nullopt },
        { "minus", "-80", std::nullopt },
        { "minus_zero", "-0", std::nullopt },
        { "empty", "", std::nullopt },
        { "space_before", " 80", std::nullopt },
        { "space_after", "80 ", std::nullopt },
        { "letter", "8o", std::nullopt },
        { "hexadecimal", "0x50", std::nullopt },
        { "decimal_point", "80.0", std::nullopt },
        { "underscore", "8_0", std::nullopt },
        { "arabic_indic_digits", "\xD9\xA8\xD9\xA0", std::nullopt },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A whole argument vector, program path first, and the settings it should produce; the test
// compares port and directory separately.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string_view> arguments;
    Settings expected;
};

class ReadCommandLine : public ::testing::TestWithParam<ArgumentsCase> { };

TEST_P(ReadCommandLine, ReadsPortAndDirectory)
{
    auto settings = read_command_line(GetParam().arguments);
    // ASSERT stops the test on failure and prints the error text, because the dereferences below
    // need a value.
    ASSERT_TRUE(settings) << settings.error_text();
    EXPECT_EQ(settings->port, GetParam().expected.port);
    EXPECT_EQ(settings->directory, GetParam().expected.directory);
}

// The cases fix the reader's rules. The first element is never an option. The last of repeated
// options wins unless it is invalid or has no value after it. An option consumes the next argument
// whatever it is, so "--dir --port" sets the directory to "--port". An empty directory is kept.
// "--port=8080", "--PORT" and "--" are passed over as ordinary arguments.
INSTANTIATE_TEST_SUITE_P(Cases, ReadCommandLine,
    ::testing::ValuesIn(std::vector<ArgumentsCase> {
        { "program_path_only", { "engine" }, { 4173, "." } },
        { "no_program_path", {}, { 4173, "." } },
        { "program_path_is_no_option", { "--port", "80" }, { 4173, "." } },
        { "port_and_dir", { "engine", "--port", "8080", "--dir", "/srv" }, { 8080, "/srv" } },
        { "port_last", { "engine", "--port" }, { 4173, "." } },
        { "invalid_port_keeps_default", { "engine", "--port", "65536" }, { 4173, "." } },
        { "port_zero", { "engine", "--port", "0" }, { 0, "." } },
        { "later_port_wins", { "engine", "--port", "8080", "--port", "9090" }, { 9090, "." } },
        { "invalid_later_port_keeps_earlier", { "engine", "--port", "8080", "--port", "abc" }, { 8080, "." } },
        { "port_consumes_dir", { "engine", "--port", "--dir", "/srv" }, { 4173, "." } },
        { "dir_consumes_port", { "engine", "--dir", "--port" }, { 4173, "--port" } },
        { "later_dir_wins", { "engine", "--dir", "a", "--dir", "b" }, { 4173, "b" } },
        { "dir_last_keeps_earlier", { "engine", "--dir", "a", "--dir" }, { 4173, "a" } },
        { "dir_last", { "engine", "--dir" }, { 4173, "." } },
        { "empty_dir", { "engine", "--dir", "" }, { 4173, "" } },
        { "equals_form_passed_over", { "engine", "--port=8080" }, { 4173, "." } },
        { "upper_case_passed_over", { "engine", "--PORT", "8080" }, { 4173, "." } },
        { "double_hyphen_passed_over", { "engine", "--", "--port", "80" }, { 80, "." } },
        { "other_arguments_passed_over", { "engine", "-p", "1", "serve", "--dir", "x" }, { 4173, "x" } },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// An argument vector that holds bytes which are not valid UTF-8, with the complete error text
// expected for it.
struct InvalidCase {
    const char* name;
    std::vector<std::string_view> arguments;
    std::string message;
};

class ReadCommandLineInvalid : public ::testing::TestWithParam<InvalidCase> { };

TEST_P(ReadCommandLineInvalid, QuotesTheFirstInvalidArgument)
{
    auto settings = read_command_line(GetParam().arguments);
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error_text(), GetParam().message);
}

// Each case places the invalid argument in a different role: the program path, a passed-over
// argument, a --dir value and a --port value. Where a later argument is also invalid, only the
// first one is quoted.
INSTANTIATE_TEST_SUITE_P(Cases, ReadCommandLineInvalid,
    ::testing::ValuesIn(std::vector<InvalidCase> {
        { "program_path",
            { "eng\xFF"
              "ine" },
            "command-line argument is not valid UTF-8: \"eng\\xFFine\"" },
        { "passed_over_argument", { "engine", "ok", "a\xC3", "b\xFF" },
            "command-line argument is not valid UTF-8: \"a\\xC3\"" },
        { "dir_value",
            { "engine", "--dir",
                "/srv/\xE2\x82"
                "x" },
            "command-line argument is not valid UTF-8: \"/srv/\\xE2\\x82x\"" },
        { "port_value_after_a_valid_port", { "engine", "--port", "80", "--port", "\xC0\xAF" },
            "command-line argument is not valid UTF-8: \"\\xC0\\xAF\"" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Raw argument bytes and the exact quoted text expected for them.
struct QuoteCase {
    const char* name;
    std::string bytes;
    std::string quoted;
};

class QuoteArgument : public ::testing::TestWithParam<QuoteCase> { };

TEST_P(QuoteArgument, EscapesBadBytesAndControls)
{
    EXPECT_EQ(quote_argument(GetParam().bytes), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuoteArgument,
    ::testing::ValuesIn(std::vector<QuoteCase> {
        { "plain", "abc", "\"abc\"" },
        { "valid_multibyte_kept", "caf\xC3\xA9", "\"caf\xC3\xA9\"" },
        { "quote_and_backslash", "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "controls", "a\tb\nc\x01\x7F", "\"a\\tb\\nc\\u{01}\\u{7F}\"" },
        { "each_bad_byte", "\xF0\x9F\x98 \xFF", "\"\\xF0\\x9F\\x98 \\xFF\"" },
        { "truncated_at_end", "x\xE2\x82", "\"x\\xE2\\x82\"" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::engine
