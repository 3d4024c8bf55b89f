// Our own reader rather than nlohmann-json's: its lexer copies every character of a
// string into a buffer of its own, so an argument of megabytes was lexed whole once to
// be checked and once more to be taken, both a character at a time.
#include "common/json_members.h"

#include "common/utf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace trelvo {

namespace {

constexpr bool is_json_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool is_high_surrogate(unsigned unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool is_low_surrogate(unsigned unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The UTF-16 code unit of the escape "\uXXXX" at `at`, or absent when there is none.
std::optional<unsigned> escaped_code_unit(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return std::nullopt;
    unsigned value = 0;
    for (char c : text.substr(at + 2, 4)) {
        int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'       ? c - 'a' + 10
            : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                         : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// Whether any of the eight bytes of `word` ends a run of plain string characters: a
// quote, a backslash, a control character, or a byte of a multi-byte sequence. (A
// byte that is zero after the XOR is one of the sought characters.)
constexpr bool ends_plain_run(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
    std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighBits;
    return ((word & kHighBits) | below_space | has_zero_byte(word ^ (kOnes * '"'))
               | has_zero_byte(word ^ (kOnes * '\\')))
        != 0;
}

// Whether a number token fits a double. Only a token with an exponent or of more
// than 308 characters can be too large for one, so only those are converted.
bool fits_double(std::string_view token)
{
    if (token.size() <= 308 && token.find_first_of("eE") == std::string_view::npos)
        return true;
    // The "C" locale's decimal point, whatever locale the program runs in.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    std::string copy(token);
    return std::isfinite(strtod_l(copy.c_str(), nullptr, c_locale));
}

// A validating cursor over JSON text: each step checks one token and moves past it.
class Reader {
public:
    explicit Reader(std::string_view json)
        : m_json(json)
    {
    }

    void skip_white_space()
    {
        while (m_at < m_json.size() && is_json_white_space(m_json[m_at]))
            ++m_at;
    }

    // A UTF-8 byte order mark at the very start is skipped, as JSON readers may do;
    // whether there was one.
    bool skip_byte_order_mark()
    {
        if (!m_json.starts_with("\xEF\xBB\xBF"))
            return false;
        m_at = 3;
        return true;
    }

    char peek() const { return m_at < m_json.size() ? m_json[m_at] : '\0'; }
    bool take(char expected)
    {
        if (peek() != expected)
            return false;
        ++m_at;
        return true;
    }
    std::size_t position() const { return m_at; }
    bool at_end() const { return m_at == m_json.size(); }

    // One string token, with the cursor on its opening quote.
    bool string()
    {
        if (!take('"'))
            return false;
        const char* data = m_json.data();
        std::size_t size = m_json.size();
        for (;;) {
            while (m_at + 8 <= size) {
                std::uint64_t word;
                std::memcpy(&word, data + m_at, sizeof word);
                if (ends_plain_run(word))
                    break;
                m_at += 8;
            }
            if (m_at >= size)
                return false;
            auto c = static_cast<unsigned char>(data[m_at]);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++m_at;
            } else if (!multi_byte_sequence()) {
                return false;
            }
        }
    }

    // One whole value, with the cursor on its first character. Arrays and objects nest
    // on a stack of their closing brackets, never on the native stack.
    bool value()
    {
        m_open.clear();
        for (;;) {
            // A value starts here.
            skip_white_space();
            char first = peek();
            if (first == '{' || first == '[') {
                ++m_at;
                skip_white_space();
                char close = first == '{' ? '}' : ']';
                if (!take(close)) {
                    m_open.push_back(close);
                    if (close == '}' && !member_name())
                        return false;
                    continue;
                }
            } else if (!scalar()) {
                return false;
            }
            // A value ended here: close what ends with it, or go on to the next one.
            for (;;) {
                if (m_open.empty())
                    return true;
                skip_white_space();
                if (take(m_open.back())) {
                    m_open.pop_back();
                    continue;
                }
                if (!take(','))
                    return false;
                if (m_open.back() == '}' && !member_name())
                    return false;
                break;
            }
        }
    }

    // A member's name and the colon after it, white space around them included.
    bool member_name()
    {
        skip_white_space();
        if (!string())
            return false;
        skip_white_space();
        return take(':');
    }

private:
    bool scalar()
    {
        switch (peek()) {
        case '"': return string();
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    bool literal(std::string_view word)
    {
        if (m_json.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool digits()
    {
        std::size_t start = m_at;
        while (is_digit(peek()))
            ++m_at;
        return m_at > start;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number()
    {
        std::size_t start = m_at;
        take('-');
        if (!take('0') && (peek() == '0' || !digits()))
            return false;
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return fits_double(m_json.substr(start, m_at - start));
    }

    // An escape inside a string, with the cursor on its backslash. A high surrogate
    // must be followed by the escape of a low one, and a low one never stands alone.
    bool escape()
    {
        char kind = m_at + 1 < m_json.size() ? m_json[m_at + 1] : '\0';
        if (kind != '\0' && std::string_view("\"\\/bfnrt").find(kind) != std::string_view::npos) {
            m_at += 2;
            return true;
        }
        std::optional<unsigned> unit = escaped_code_unit(m_json, m_at);
        if (!unit || is_low_surrogate(*unit))
            return false;
        m_at += 6;
        if (!is_high_surrogate(*unit))
            return true;
        std::optional<unsigned> low = escaped_code_unit(m_json, m_at);
        if (!low || !is_low_surrogate(*low))
            return false;
        m_at += 6;
        return true;
    }

    // One well-formed UTF-8 sequence of two to four bytes, with the cursor on its lead.
    bool multi_byte_sequence()
    {
        auto byte = [&](std::size_t offset) -> unsigned {
            return m_at + offset < m_json.size() ? static_cast<unsigned char>(m_json[m_at + offset]) : 0;
        };
        unsigned lead = byte(0);
        // The range of the second byte, and how many bytes the sequence has.
        unsigned low = 0x80, high = 0xBF;
        std::size_t length;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (byte(1) < low || byte(1) > high)
            return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF)
                return false;
        }
        m_at += length;
        return true;
    }

    std::string_view m_json;
    std::size_t m_at { 0 };
    std::vector<char> m_open;
};

// A copy of `json` in which every string escape of a lone UTF-16 surrogate is the
// escape of U+FFFD, or absent when there is none. Both escapes are six characters,
// so the copy is overwritten in place. Backslashes are taken pairwise from the left:
// one is only ever meaningful inside a string, and in text that is not valid JSON
// the copy stays invalid.
std::optional<std::string> without_lone_surrogates(std::string_view json)
{
    std::optional<std::string> repaired;
    std::size_t at = 0;
    while ((at = json.find('\\', at)) != std::string_view::npos) {
        std::optional<unsigned> unit = escaped_code_unit(json, at);
        if (!unit) {
            at += 2;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            std::optional<unsigned> next = escaped_code_unit(json, at + 6);
            if (next && is_low_surrogate(*next)) {
                at += 12;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
            if (!repaired)
                repaired.emplace(json);
            repaired->replace(at + 2, 4, "fffd");
        }
        at += 6;
    }
    return repaired;
}

} // namespace

Result<JsonMembers> JsonMembers::read(std::string_view json)
{
    JsonMembers members;
    members.m_json = json;
    members.m_repaired = without_lone_surrogates(json);
    std::string_view text = members.text();
    Reader reader(text);
    // A text after a byte order mark is valid or not, but it is no object of members.
    bool marked = reader.skip_byte_order_mark();
    reader.skip_white_space();
    bool valid;
    if (!marked && reader.take('{')) {
        reader.skip_white_space();
        valid = reader.take('}');
        while (!valid) {
            reader.skip_white_space();
            std::size_t name_start = reader.position();
            if (!reader.member_name())
                break;
            std::string_view name = text.substr(name_start, reader.position() - name_start);
            reader.skip_white_space();
            std::size_t value_start = reader.position();
            if (!reader.value())
                break;
            // The name token is the text up to its closing quote.
            name = name.substr(0, name.rfind('"') + 1);
            members.m_members.push_back({ string_token_text(name), value_start, reader.position() - value_start });
            reader.skip_white_space();
            if (reader.take('}'))
                valid = true;
            else if (!reader.take(','))
                break;
        }
    } else {
        valid = reader.value();
        members.m_members.clear();
    }
    reader.skip_white_space();
    if (!valid || !reader.at_end())
        return Error("the arguments are not valid JSON");
    return members;
}

std::optional<std::string_view> JsonMembers::find(std::string_view key) const
{
    for (auto member = m_members.rbegin(); member != m_members.rend(); ++member) {
        if (member->key == key)
            return text().substr(member->offset, member->length);
    }
    return std::nullopt;
}

std::string string_token_text(std::string_view token)
{
    std::string_view body = token.substr(1, token.size() - 2);
    std::string text;
    text.reserve(body.size());
    std::size_t at = 0;
    for (;;) {
        std::size_t escape = body.find('\\', at);
        text.append(body.substr(at, escape == std::string_view::npos ? std::string_view::npos : escape - at));
        if (escape == std::string_view::npos)
            return text;
        char kind = body[escape + 1];
        at = escape + 2;
        switch (kind) {
        case 'b': text += '\b'; continue;
        case 'f': text += '\f'; continue;
        case 'n': text += '\n'; continue;
        case 'r': text += '\r'; continue;
        case 't': text += '\t'; continue;
        case 'u': break;
        default: text += kind; continue;
        }
        unsigned unit = escaped_code_unit(body, escape).value_or(0xFFFD);
        at = escape + 6;
        char32_t code_point = unit;
        if (is_high_surrogate(unit)) {
            std::optional<unsigned> low = escaped_code_unit(body, at);
            if (low && is_low_surrogate(*low)) {
                code_point = 0x10000 + ((unit - 0xD800) << 10) + (*low - 0xDC00);
                at += 6;
            } else {
                code_point = 0xFFFD;
            }
        } else if (is_low_surrogate(unit)) {
            code_point = 0xFFFD;
        }
        append_code_point(text, code_point);
    }
}

} // namespace trelvo
