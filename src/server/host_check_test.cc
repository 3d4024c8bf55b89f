/*
 * Table-driven tests of the Host check. One table feeds single Host values to names_this_machine,
 * and another feeds whole request texts to host_allowed. Each case carries its expected answer and
 * a name, which becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P.
 */
#include "server/host_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo::server {
namespace {

struct HostCase {
    const char* name;
    std::string host;
    bool allowed;
};

class NamesThisMachine : public ::testing::TestWithParam<HostCase> { };

TEST_P(NamesThisMachine, OnlyLiteralsAndLocalhost)
{
    // On failure the host text is printed, so the misjudged value shows beside the expectation.
    EXPECT_EQ(names_this_machine(GetParam().host), GetParam().allowed) << GetParam().host;
}

// The false cases mark the edges of the rules. "127.1" fails because inet_pton takes only the full
// dotted form. "localhost:000080" fails on its six digits before any value is read.
// "localhost:80:80" fails because everything after the first colon must be digits. ".localhost"
// fails because the name must be longer than the suffix. "[localhost]" fails because the brackets
// must hold an IPv6 literal.
INSTANTIATE_TEST_SUITE_P(Cases, NamesThisMachine,
    ::testing::ValuesIn(std::vector<HostCase> {
        { "ipv4_loopback", "127.0.0.1", true },
        { "ipv4_loopback_with_port", "127.0.0.1:4173", true },
        { "ipv4_other_address", "192.168.1.10:80", true },
        { "ipv6_loopback", "[::1]", true },
        { "ipv6_loopback_with_port", "[::1]:4173", true },
        { "ipv6_mapped_ipv4", "[::ffff:127.0.0.1]", true },
        { "localhost", "localhost", true },
        { "localhost_with_port", "localhost:4173", true },
        { "localhost_upper_case", "LOCALHOST", true },
        { "localhost_mixed_case_with_port", "LocalHost:1", true },
        { "subdomain_of_localhost", "app.localhost", true },
        { "subdomain_of_localhost_upper_case_with_port", "App.LOCALHOST:65535", true },
        { "rebinding_name", "attacker.example", false },
        { "rebinding_name_with_port", "attacker.example:4173", false },
        { "localhost_as_first_label", "localhost.attacker.example", false },
        { "name_ending_in_localhost_without_dot", "notlocalhost", false },
        { "dot_localhost_alone", ".localhost", false },
        { "localhost_with_trailing_dot", "localhost.", false },
        { "empty", "", false },
        { "port_alone", ":4173", false },
        { "empty_port", "localhost:", false },
        { "port_not_digits", "localhost:http", false },
        { "port_too_large", "localhost:65536", false },
        { "port_too_long", "localhost:000080", false },
        { "two_ports", "localhost:80:80", false },
        { "ipv6_without_brackets", "::1", false },
        { "ipv6_unclosed", "[::1", false },
        { "ipv6_text_after_bracket", "[::1]x", false },
        { "bracketed_name", "[localhost]", false },
        { "ipv4_short_form", "127.1", false },
        { "ipv4_with_name_after", "127.0.0.1.nip.io", false },
        { "white_space_inside", "local host", false },
    }),
    [](const auto& info) { return std::string(info.param.name); });

struct RequestCase {
    const char* name;
    std::string request;
    bool allowed;
};

class HostAllowed : public ::testing::TestWithParam<RequestCase> { };

// A request with no line feed has only a request line and so no fields, which is why the empty and
// one-line cases are allowed.
TEST_P(HostAllowed, JudgesEveryHostFieldOfTheHead)
{
    EXPECT_EQ(host_allowed(GetParam().request), GetParam().allowed);
}

// These cases trace every_field's walk over the lines. The request line is skipped, so a colon in
// the path is no field. The first empty line ends the head, so a Host line in the body is ignored.
// "Host " with a space before the colon is a different name. A value that is empty after trimming
// names nothing. A last line cut off by the end of the read, or ending in a lone carriage return,
// is judged as it stands.
INSTANTIATE_TEST_SUITE_P(Cases, HostAllowed,
    ::testing::ValuesIn(std::vector<RequestCase> {
        { "no_host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", true },
        { "nothing_but_the_request_line", "GET / HTTP/1.1", true },
        { "empty_request", "", true },
        { "localhost", "GET / HTTP/1.1\r\nHost: localhost:4173\r\n\r\n", true },
        { "rebinding_name", "GET / HTTP/1.1\r\nHost: attacker.example:4173\r\n\r\n", false },
        { "field_name_in_any_case", "GET / HTTP/1.1\r\nhOST: attacker.example\r\n\r\n", false },
        { "no_space_after_colon", "GET / HTTP/1.1\r\nHost:127.0.0.1\r\n\r\n", true },
        { "white_space_around_value", "GET / HTTP/1.1\r\nHost: \t localhost \t\r\n\r\n", true },
        { "empty_value", "GET / HTTP/1.1\r\nHost: \r\n\r\n", false },
        { "line_feeds_alone", "GET / HTTP/1.1\nHost: attacker.example\n\n", false },
        { "among_other_fields", "GET / HTTP/1.1\r\nAccept: */*\r\nHost: attacker.example\r\nX: y\r\n\r\n", false },
        { "two_that_pass", "GET / HTTP/1.1\r\nHost: localhost\r\nHost: 127.0.0.1\r\n\r\n", true },
        { "two_one_of_which_fails", "GET / HTTP/1.1\r\nHost: localhost\r\nHost: attacker.example\r\n\r\n", false },
        { "after_the_head", "POST / HTTP/1.1\r\nContent-Length: 24\r\n\r\nHost: attacker.example\r\n", true },
        { "other_field_ending_in_host", "GET / HTTP/1.1\r\nX-Forwarded-Host: attacker.example\r\n\r\n", true },
        { "space_before_colon_is_no_host_field", "GET / HTTP/1.1\r\nHost : attacker.example\r\n\r\n", true },
        { "in_the_request_line", "GET /Host:attacker.example HTTP/1.1\r\n\r\n", true },
        { "cut_off_by_the_end_of_the_read", "GET / HTTP/1.1\r\nHost: attacker.exa", false },
        { "whole_at_the_end_of_the_read", "GET / HTTP/1.1\r\nHost: localhost", true },
        { "cut_off_before_its_line_feed", "GET / HTTP/1.1\r\nHost: localhost\r", true },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::server
