#include "server/host_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <string>

namespace trelvo::server {

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// One to five digits with a value of at most 65535.
bool is_port(std::string_view text)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), is_digit))
        return false;
    unsigned value = 0;
    for (char c : text)
        value = value * 10 + static_cast<unsigned>(c - '0');
    return value <= 65535;
}

// inet_pton reads only NUL-terminated text.
bool is_address(int family, std::string_view text)
{
    unsigned char address[sizeof(in6_addr)];
    return text.find('\0') == std::string_view::npos && ::inet_pton(family, std::string(text).c_str(), address) == 1;
}

bool is_local_name(std::string_view name)
{
    constexpr std::string_view kLocalhost = "localhost";
    constexpr std::string_view kSuffix = ".localhost";
    if (equal_ignoring_ascii_case(name, kLocalhost))
        return true;
    return name.size() > kSuffix.size()
        && equal_ignoring_ascii_case(name.substr(name.size() - kSuffix.size()), kSuffix);
}

std::string_view trim_optional_white_space(std::string_view text)
{
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

} // namespace

bool names_this_machine(std::string_view host)
{
    std::string_view name = host;
    if (host.starts_with('[')) {
        std::size_t close = host.find(']');
        if (close == std::string_view::npos || !is_address(AF_INET6, host.substr(1, close - 1)))
            return false;
        std::string_view after = host.substr(close + 1);
        if (after.empty())
            return true;
        return after.front() == ':' && is_port(after.substr(1));
    }
    if (std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        name = host.substr(0, colon);
        if (!is_port(host.substr(colon + 1)))
            return false;
    }
    return is_address(AF_INET, name) || is_local_name(name);
}

bool host_allowed(std::string_view request_bytes)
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
        if (colon == std::string_view::npos || !equal_ignoring_ascii_case(line.substr(0, colon), "host"))
            continue;
        if (!names_this_machine(trim_optional_white_space(line.substr(colon + 1))))
            return false;
    }
    return true;
}

} // namespace trelvo::server
