/*
 * Provides ASCII-only case-insensitive comparison and trimming of spaces and tabs, the helpers
 * that every_field and the Host check rely on.
 */
#include "server/head_fields.h"

#include <algorithm>

namespace trelvo::server {

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view trim_optional_white_space(std::string_view text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    // An empty or all-blank text answers an empty view: "\t " gives "".
    if (begin == std::string_view::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

} // namespace trelvo::server
