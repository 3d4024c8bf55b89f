/*
 * Decodes percent escapes in a text into bytes and passes through any '%' that does not begin an
 * escape. If the result is not valid UTF-8, it is returned through a lossy conversion instead.
 */
#include "server/percent_decode.h"

#include <optional>

#include "common/utf8.h"

namespace trelvo::server {

namespace {

std::optional<unsigned> hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The byte that "%" followed by `first` and `second` stands for, if they form an escape.
std::optional<char> escape_value(char first, char second)
{
    auto low = hex_value(second);
    if (!low)
        return std::nullopt;
    if (first == '+')
        return static_cast<char>(*low);
    auto high = hex_value(first);
    if (!high)
        return std::nullopt;
    return static_cast<char>(*high * 16 + *low);
}

} // namespace

std::string percent_decode(std::string_view input)
{
    std::string bytes;
    bytes.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        // A '%' needs two characters after it; near the end, as in "a%4", it is kept as a literal
        // character.
        if (input[i] == '%' && i + 2 < input.size()) {
            if (auto value = escape_value(input[i + 1], input[i + 2])) {
                bytes += *value;
                i += 3;
                continue;
            }
        }
        bytes += input[i];
        ++i;
    }
    // A decoded byte such as "%FF" on its own is not valid UTF-8, so that result goes through
    // utf8_lossy.
    if (is_valid_utf8(bytes))
        return bytes;
    return utf8_lossy(bytes);
}

} // namespace trelvo::server
