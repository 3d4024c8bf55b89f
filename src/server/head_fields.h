// The header fields of a request's head, one by one: the lines after the request line
// up to the first empty line or the end of the bytes, each split at its first colon.
// The Host check and the close after the answer read the head through it.
#pragma once

#include <string_view>

namespace trelvo::server {

// One field as it stands: the name before the first colon, the value after it less
// the spaces and tabs around it.
struct HeadField {
    std::string_view name;
    std::string_view value;
};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// `text` less the spaces and tabs at its start and end.
std::string_view trim_optional_white_space(std::string_view text);

// Calls `visit` with each field of the head among `request_bytes` (the head as read,
// perhaps followed by more) until it answers false; answers whether every call
// answered true. The head's lines end at the first empty line or at the end of the
// bytes; a last line cut off by that end counts as it stands. A line without a colon
// is no field.
template <typename Visit> bool every_field(std::string_view request_bytes, Visit visit)
{
    // The request line comes first; the head's fields follow it.
    std::size_t end_of_line = request_bytes.find('\n');
    if (end_of_line == std::string_view::npos)
        return true;
    std::string_view rest = request_bytes.substr(end_of_line + 1);
    while (!rest.empty()) {
        end_of_line = rest.find('\n');
        std::string_view line = rest.substr(0, end_of_line);
        rest = end_of_line == std::string_view::npos ? std::string_view() : rest.substr(end_of_line + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            break;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (!visit(HeadField { line.substr(0, colon), trim_optional_white_space(line.substr(colon + 1)) }))
            return false;
    }
    return true;
}

} // namespace trelvo::server
