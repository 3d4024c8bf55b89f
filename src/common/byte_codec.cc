/*
 * Converts byte vectors to and from two text forms: a JSON array of integers 0..255 and standard
 * base64. Parsing goes through a Parser that walks the text once with a single position,
 * collecting bytes or stopping at the first error, which names the element or the offset. The
 * writers size the output string once and fill it through a raw cursor, using tables built at
 * compile time: one holds each byte's decimal text with a comma, the other each base64 character's
 * six bits. The base64 decoder appends in place and shrinks the vector back on any bad character.
 */
#include "common/byte_codec.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace trelvo {

namespace {

// The text of each byte value followed by a comma, padded to four characters so
// that every element is copied with one fixed-size move.
struct ByteText {
    char text[4];
    // How many of the four characters belong to the text: 2 for 7 ("7,"), 4 for 255 ("255,"); the
    // unused characters stay zero from the table's value-initialisation.
    uint8_t length;
};

constexpr std::array<ByteText, 256> make_byte_texts()
{
    std::array<ByteText, 256> table {};
    for (int value = 0; value < 256; ++value) {
        ByteText& entry = table[static_cast<std::size_t>(value)];
        int length = 0;
        // Hundreds are written only from 100 up and tens only from 10 up, so no value gets a
        // leading zero: 42 gives '4', '2', ','.
        if (value >= 100)
            entry.text[length++] = static_cast<char>('0' + value / 100);
        if (value >= 10)
            entry.text[length++] = static_cast<char>('0' + value / 10 % 10);
        entry.text[length++] = static_cast<char>('0' + value % 10);
        entry.text[length++] = ',';
        entry.length = static_cast<uint8_t>(length);
    }
    return table;
}

// Evaluated at compile time and indexed directly by a byte, so every lookup is in range.
constexpr std::array<ByteText, 256> kByteTexts = make_byte_texts();

constexpr std::string_view kExpectedArray = "expected an array of integers from 0 to 255";

bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

class Parser {
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    {
    }

    // Consumes the whole text: leading white space, the array, then trailing white space, with any
    // other text after the closing bracket failing. Returns the bytes in order, or the first error
    // met.
    Result<std::vector<uint8_t>> parse_array()
    {
        skip_white_space();
        // White space alone counts as no value at all; value_kind could not report it, since it
        // reads the current character.
        if (at_end())
            return Error(std::string(kExpectedArray) + ", found nothing");
        // A recognised JSON value other than an array is named in the error; text that starts no
        // value is a syntax error at its offset, as "abc" at offset 0.
        if (peek() != '[') {
            auto kind = value_kind();
            if (!kind)
                return syntax_error("expected an array");
            return Error(std::string(kExpectedArray) + ", found " + *kind);
        }
        ++m_position;
        // No array has more elements than commas plus one: sized once, trimmed at the end.
        std::vector<uint8_t> bytes(static_cast<std::size_t>(std::count(
                                       m_text.begin() + static_cast<std::ptrdiff_t>(m_position), m_text.end(), ','))
            + 1);
        // Both the next free slot and, at the end, the element count; it also numbers the element
        // in error messages.
        std::size_t count = 0;
        skip_white_space();
        // Only an immediate ']' makes the empty array; otherwise a value is required, so "[,1]"
        // and "[1,]" fail in parse_element with "expected a value".
        if (!at_end() && peek() == ']') {
            ++m_position;
        } else {
            for (;;) {
                skip_white_space();
                auto byte = parse_element(count);
                if (!byte)
                    return byte.error();
                bytes[count++] = *byte;
                skip_white_space();
                if (at_end())
                    return Error("unterminated array");
                // Reads and advances in one step; on anything but ']' or ',' the position is
                // stepped back so the error offset points at the offending character, as in "[1
                // 2]" at offset 3.
                char next = m_text[m_position++];
                if (next == ']')
                    break;
                if (next != ',') {
                    --m_position;
                    return syntax_error("expected ',' or ']'");
                }
            }
        }
        skip_white_space();
        if (!at_end())
            return syntax_error("unexpected text after the array");
        // Drops the slots the comma count reserved beyond the elements actually read.
        bytes.resize(count);
        return bytes;
    }

private:
    bool at_end() const { return m_position >= m_text.size(); }
    char peek() const { return m_text[m_position]; }

    void skip_white_space()
    {
        while (!at_end() && is_white_space(peek()))
            ++m_position;
    }

    // Running out of text turns any syntax error into "unterminated array", since more input might
    // have made it valid: "[-" reports that rather than a malformed number.
    Error syntax_error(std::string_view what) const
    {
        if (at_end())
            return Error("unterminated array");
        return Error(std::string(what) + " at offset " + std::to_string(m_position));
    }

    // What kind of JSON value starts here, or absent when none does.
    std::optional<std::string> value_kind() const
    {
        // Each kind is recognised by its first character, and the keywords also by their full
        // literal; strings, objects, arrays and negative numbers need only the first character.
        static constexpr struct {
            char first;
            std::string_view literal;
            std::string_view kind;
        } kKinds[] = {
            { 'n', "null", "null" },
            { 't', "true", "true" },
            { 'f', "false", "false" },
            { '"', "\"", "a string" },
            { '{', "{", "an object" },
            { '[', "[", "an array" },
            { '-', "-", "a number" },
        };
        // Callers reach here only with text left, so front() has a character. Only the entry whose
        // first character matches is tried, and a literal that does not follow in full, such as
        // "nul", yields absent, which callers report as a syntax error.
        std::string_view rest = m_text.substr(m_position);
        if (is_digit(rest.front()))
            return "a number";
        for (const auto& kind : kKinds) {
            if (rest.front() == kind.first)
                return rest.starts_with(kind.literal) ? std::optional<std::string>(kind.kind) : std::nullopt;
        }
        return std::nullopt;
    }

    Error not_a_byte(std::size_t index, std::string_view found) const
    {
        return Error(
            "element " + std::to_string(index) + " is " + std::string(found) + ", not an integer from 0 to 255");
    }

    // Scans a full JSON number, fraction and exponent included, so that the position lands after
    // it and the whole number can be quoted in an error naming element `index`; only a plain
    // integer in range becomes a byte.
    Result<uint8_t> parse_element(std::size_t index)
    {
        if (at_end())
            return Error("unterminated array");
        char first = peek();
        if (first != '-' && !is_digit(first)) {
            auto kind = value_kind();
            if (!kind)
                return syntax_error("expected a value");
            return not_a_byte(index, *kind);
        }
        std::size_t start = m_position;
        bool negative = first == '-';
        if (negative)
            ++m_position;
        if (at_end() || !is_digit(peek()))
            return syntax_error("malformed number");
        std::size_t digits_start = m_position;
        // A leading zero stands alone as in JSON: for "01" only the '0' is taken, and the '1' then
        // fails the caller's ',' or ']' check.
        if (peek() == '0')
            ++m_position;
        else
            skip_digits();
        // Marks the end of the integer digits; the sign, fraction and exponent are judged
        // separately through `negative` and `integral`.
        std::size_t digits_end = m_position;
        bool integral = true;
        if (!at_end() && peek() == '.') {
            integral = false;
            ++m_position;
            if (at_end() || !is_digit(peek()))
                return syntax_error("malformed number");
            skip_digits();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integral = false;
            ++m_position;
            if (!at_end() && (peek() == '+' || peek() == '-'))
                ++m_position;
            if (at_end() || !is_digit(peek()))
                return syntax_error("malformed number");
            skip_digits();
        }
        std::string_view digits = m_text.substr(digits_start, digits_end - digits_start);
        // 256 fits no byte, so it marks any number that is not a plain integer of at most three
        // digits; three digits cap the sum at 999, so the loop cannot overflow.
        unsigned value = 256;
        if (integral && digits.size() <= 3) {
            value = 0;
            for (char digit : digits)
                value = value * 10 + static_cast<unsigned>(digit - '0');
        }
        // Rejects values above 255 and any negative other than -0, which passes as 0.
        if (value > 255 || (negative && value != 0)) {
            std::string_view number = m_text.substr(start, m_position - start);
            // A number over 24 characters is cut to its first 20 plus "...", keeping the message
            // short.
            if (number.size() > 24)
                return not_a_byte(index, std::string(number.substr(0, 20)) + "...");
            return not_a_byte(index, number);
        }
        return static_cast<uint8_t>(value);
    }

    void skip_digits()
    {
        while (!at_end() && is_digit(peek()))
            ++m_position;
    }

    std::string_view m_text;
    std::size_t m_position { 0 };
};

} // namespace

Result<std::vector<uint8_t>> parse_byte_array(std::string_view json_text)
{
    return Parser(json_text).parse_array();
}

void append_byte_array(std::string& out, const std::vector<uint8_t>& bytes)
{
    // An empty vector leaves no trailing comma to turn into ']', so "[]" is written directly.
    if (bytes.empty()) {
        out += "[]";
        return;
    }
    // Starts at 1 for '['; each element adds its digits and comma, and the last comma becomes ']'.
    // For {255, 1}: 1 + 4 + 2 = 7.
    std::size_t length = 1;
    for (uint8_t byte : bytes)
        length += kByteTexts[byte].length;
    std::size_t start = out.size();
    // Three spare characters take the padding of the last fixed-size copy.
    out.resize(start + length + 3);
    char* cursor = out.data() + start;
    *cursor++ = '[';
    for (uint8_t byte : bytes) {
        // Copies all four table characters though only `length` count; the next copy overwrites
        // the extra ones. For {255, 1} the last copy writes "1," and two zeros into the spare
        // characters.
        std::memcpy(cursor, kByteTexts[byte].text, 4);
        cursor += kByteTexts[byte].length;
    }
    // The last element's comma sits just before the cursor and becomes the closing bracket.
    cursor[-1] = ']';
    // Trims the three spare characters, leaving exactly start + length.
    out.resize(start + length);
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits of each alphabet character; 64 for every other character.
constexpr std::array<uint8_t, 256> make_base64_values()
{
    // Filled with 64 first, so '=' and every byte outside the alphabet read as 64, which has bit 6
    // set while every real value 0..63 does not.
    std::array<uint8_t, 256> values {};
    values.fill(64);
    for (uint8_t value = 0; value < 64; ++value)
        values[static_cast<unsigned char>(kBase64Alphabet[value])] = value;
    return values;
}

constexpr std::array<uint8_t, 256> kBase64Values = make_base64_values();

} // namespace

void append_base64(std::string& out, std::span<const uint8_t> bytes)
{
    std::size_t start = out.size();
    // Four characters for every three bytes, with a partial group rounded up: 5 bytes give (5 + 2)
    // / 3 * 4 = 8.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* cursor = out.data() + start;
    // The bytes in whole groups of three; for 5 bytes, whole is 3 and the leftover is 2.
    std::size_t whole = bytes.size() - bytes.size() % 3;
    for (std::size_t i = 0; i < whole; i += 3) {
        // Packs three bytes into 24 bits, which are read back as four 6-bit alphabet indexes from
        // the top.
        uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        cursor[0] = kBase64Alphabet[group >> 18];
        cursor[1] = kBase64Alphabet[group >> 12 & 63];
        cursor[2] = kBase64Alphabet[group >> 6 & 63];
        cursor[3] = kBase64Alphabet[group & 63];
        cursor += 4;
    }
    if (std::size_t rest = bytes.size() - whole) {
        // Missing bytes count as zero. One leftover byte gives two characters and "==", and two
        // give three characters and "=".
        uint32_t group = uint32_t(bytes[whole]) << 16 | (rest == 2 ? uint32_t(bytes[whole + 1]) << 8 : 0);
        cursor[0] = kBase64Alphabet[group >> 18];
        cursor[1] = kBase64Alphabet[group >> 12 & 63];
        cursor[2] = rest == 2 ? kBase64Alphabet[group >> 6 & 63] : '=';
        cursor[3] = '=';
    }
}

Result<void> append_decoded_base64(std::vector<uint8_t>& out, std::string_view text)
{
    // Checked before any character, so text of the wrong length is reported by its length even
    // when it also holds a bad character.
    if (text.size() % 4 != 0)
        return Error("base64 text of " + std::to_string(text.size()) + " characters, not a multiple of four");
    std::size_t padding = 0;
    // Only the last two characters decide the padding; an '=' anywhere else fails later as a
    // non-alphabet character. A non-empty text here has at least four characters, so size() - 2 is
    // in range.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::size_t start = out.size();
    // Sized exactly up front: 3 bytes per group, less one per '='. "Zm8=" gives 3 - 1 = 2.
    out.resize(start + text.size() / 4 * 3 - padding);
    // Shrinks `out` back to its size on entry before reporting, dropping bytes of groups already
    // decoded. Printable ASCII is quoted, and any other byte is shown as its number.
    auto bad_character = [&](std::size_t offset) {
        out.resize(start);
        auto c = static_cast<unsigned char>(text[offset]);
        char shown[16];
        std::snprintf(shown, sizeof shown, c >= 0x20 && c < 0x7f ? "'%c'" : "byte %u", c);
        return Error(std::string(shown) + " at offset " + std::to_string(offset) + " is not a base64 character");
    };
    // Every whole group of four but a padded last one, without a check per character:
    // an invalid one sets bit 6 of the or of the four values.
    std::size_t full_groups = text.size() / 4 - (padding ? 1 : 0);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    uint8_t* cursor = out.data() + start;
    for (std::size_t group = 0; group < full_groups; ++group, in += 4, cursor += 3) {
        uint32_t a = kBase64Values[in[0]], b = kBase64Values[in[1]], c = kBase64Values[in[2]], d = kBase64Values[in[3]];
        // Only on this slow path is the group scanned character by character to find the offset to
        // report; the scan ends, because one of the four values is 64.
        if ((a | b | c | d) & 64) {
            for (std::size_t offset = group * 4;; ++offset) {
                if (kBase64Values[static_cast<unsigned char>(text[offset])] == 64)
                    return bad_character(offset);
            }
        }
        uint32_t bits = a << 18 | b << 12 | c << 6 | d;
        cursor[0] = static_cast<uint8_t>(bits >> 16);
        cursor[1] = static_cast<uint8_t>(bits >> 8);
        cursor[2] = static_cast<uint8_t>(bits);
    }
    if (padding) {
        // The padded group is the last four characters; its kept characters are checked one by
        // one, so an '=' among them, as in "Z===", is reported at its own offset.
        std::size_t offset = full_groups * 4;
        std::size_t kept = 4 - padding;
        uint32_t bits = 0;
        for (std::size_t i = 0; i < kept; ++i) {
            uint8_t value = kBase64Values[static_cast<unsigned char>(text[offset + i])];
            if (value == 64)
                return bad_character(offset + i);
            // Each value fills six bits from the top of a 24-bit group: i = 0 at bit 18, i = 1 at
            // 12, i = 2 at 6.
            bits |= uint32_t(value) << (18 - 6 * i);
        }
        cursor[0] = static_cast<uint8_t>(bits >> 16);
        // One '=' leaves three characters and two bytes; two leave two characters and one byte.
        if (kept == 3)
            cursor[1] = static_cast<uint8_t>(bits >> 8);
    }
    return {};
}

Result<std::vector<uint8_t>> parse_base64(std::string_view text)
{
    std::vector<uint8_t> bytes;
    TRY(append_decoded_base64(bytes, text));
    return bytes;
}

} // namespace trelvo
