#include "common/json_members.h"

#include <nlohmann/json.hpp>

namespace trelvo {

namespace {

constexpr bool is_json_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A cursor over JSON text that is known to be valid: each step only has to find
// where the next token ends.
class Scanner {
public:
    explicit Scanner(std::string_view json)
        : m_json(json)
    {
    }

    void skip_white_space()
    {
        while (m_position < m_json.size() && is_json_white_space(m_json[m_position]))
            ++m_position;
    }

    char peek() const { return m_position < m_json.size() ? m_json[m_position] : '\0'; }
    void advance() { ++m_position; }

    // The whole string token, quotes included, with the cursor on its opening quote.
    std::string_view string_token()
    {
        std::size_t start = m_position++;
        while (m_json[m_position] != '"')
            m_position += m_json[m_position] == '\\' ? 2 : 1;
        ++m_position;
        return m_json.substr(start, m_position - start);
    }

    // One whole value, with the cursor on its first character.
    std::string_view value_token()
    {
        std::size_t start = m_position;
        char first = peek();
        if (first == '"')
            return string_token();
        if (first == '{' || first == '[') {
            int depth = 0;
            do {
                char c = peek();
                if (c == '"') {
                    string_token();
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']')
                    --depth;
                advance();
            } while (depth > 0);
        } else {
            while (m_position < m_json.size() && !is_json_white_space(peek()) && peek() != ',' && peek() != '}'
                && peek() != ']')
                advance();
        }
        return m_json.substr(start, m_position - start);
    }

private:
    std::string_view m_json;
    std::size_t m_position { 0 };
};

// The text a key token stands for; escapes are rare, so only they cost a parse.
std::string key_text(std::string_view token)
{
    if (token.find('\\') == std::string_view::npos)
        return std::string(token.substr(1, token.size() - 2));
    return nlohmann::json::parse(token).get<std::string>();
}

// A copy of `json` in which every string escape of a lone UTF-16 surrogate is the
// escape of U+FFFD, or absent when there is none. Both escapes are six characters,
// so the copy is overwritten in place. Backslashes are taken pairwise from the left:
// one is only ever meaningful inside a string, and in text that is not valid JSON
// the copy stays invalid.
std::optional<std::string> without_lone_surrogates(std::string_view json)
{
    auto code_unit = [&](std::size_t at) -> std::optional<unsigned> {
        if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u')
            return std::nullopt;
        unsigned value = 0;
        for (char c : json.substr(at + 2, 4)) {
            int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'       ? c - 'a' + 10
                : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                             : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    };
    auto is_high = [](unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto is_low = [](unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };

    std::optional<std::string> repaired;
    std::size_t at = 0;
    while ((at = json.find('\\', at)) != std::string_view::npos) {
        std::optional<unsigned> unit = code_unit(at);
        if (!unit) {
            at += 2;
            continue;
        }
        if (is_high(*unit)) {
            std::optional<unsigned> next = code_unit(at + 6);
            if (next && is_low(*next)) {
                at += 12;
                continue;
            }
        }
        if (is_high(*unit) || is_low(*unit)) {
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
    if (!nlohmann::json::accept(text))
        return Error("the arguments are not valid JSON");
    Scanner scanner(text);
    scanner.skip_white_space();
    if (scanner.peek() != '{')
        return members;
    scanner.advance();
    for (;;) {
        scanner.skip_white_space();
        if (scanner.peek() == '}')
            break;
        std::string_view name = scanner.string_token();
        scanner.skip_white_space();
        scanner.advance(); // ':'
        scanner.skip_white_space();
        std::string_view value = scanner.value_token();
        members.m_members.push_back(
            { key_text(name), static_cast<std::size_t>(value.data() - text.data()), value.size() });
        scanner.skip_white_space();
        if (scanner.peek() == ',')
            scanner.advance();
    }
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

} // namespace trelvo
