/*
 * Decides whether Host values name this machine. A bracketed IPv6 literal is checked up to its
 * closing bracket; any other text is split at its first colon into a name and a port, and the name
 * must be an IPv4 literal or a localhost name. host_allowed passes each Host field of the head to
 * that check through every_field.
 */
#include "server/host_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <string>

#include "server/head_fields.h"

namespace trelvo::server {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// One to five digits with a value of at most 65535.
bool is_port(std::string_view text)
{
    // Checking the length before summing keeps the value small: "000080" fails on its six digits,
    // and "65536" fails on its value.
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
    // A NUL would cut the copy short in c_str, so any text containing one is rejected first.
    return text.find('\0') == std::string_view::npos && ::inet_pton(family, std::string(text).c_str(), address) == 1;
}

bool is_local_name(std::string_view name)
{
    constexpr std::string_view kLocalhost = "localhost";
    constexpr std::string_view kSuffix = ".localhost";
    if (equal_ignoring_ascii_case(name, kLocalhost))
        return true;
    // The strict size test rejects ".localhost" on its own, while "app.localhost" passes.
    return name.size() > kSuffix.size()
        && equal_ignoring_ascii_case(name.substr(name.size() - kSuffix.size()), kSuffix);
}

} // namespace

bool names_this_machine(std::string_view host)
{
    std::string_view name = host;
    if (host.starts_with('[')) {
        std::size_t close = host.find(']');
        // For "[::1]:4173", close is 4, so the address is "::1" and the port text is "4173".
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
    return every_field(request_bytes, [](const HeadField& field) {
        return !equal_ignoring_ascii_case(field.name, "host") || names_this_machine(field.value);
    });
}

} // namespace trelvo::server
