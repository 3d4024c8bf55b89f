/*
 * Cases of the Host rule, shared between the engine's tests and the app server's tests. Each case
 * pairs head lines with whether the request is answered. The two builders turn a case into the
 * exact request and its expected answer.
 */
#include "server/testing/host_cases.h"

#include "server/testing/raw_http.h"

namespace trelvo::server::testing {

const std::vector<HostFieldCase>& host_field_cases()
{
    // Built once on first use and kept for the whole run, so that the parameterised suites can
    // take its elements by reference.
    static const std::vector<HostFieldCase> kCases {
        { "no_host_field", "Accept: */*\r\n", true },
        { "ipv4_loopback", "Host: 127.0.0.1\r\n", true },
        { "ipv4_loopback_with_port", "Host: 127.0.0.1:4173\r\n", true },
        { "ipv6_loopback_with_port", "Host: [::1]:4173\r\n", true },
        { "localhost", "Host: localhost\r\n", true },
        { "localhost_with_port", "Host: localhost:4173\r\n", true },
        { "localhost_upper_case", "Host: LOCALHOST:4173\r\n", true },
        { "subdomain_of_localhost", "Host: app.localhost\r\n", true },
        { "rebinding_name", "Host: attacker.example\r\n", false },
        { "rebinding_name_with_port", "Host: attacker.example:4173\r\n", false },
        { "localhost_as_first_label", "Host: localhost.attacker.example\r\n", false },
        { "empty_value", "Host: \r\n", false },
        { "two_that_pass", "Host: localhost\r\nHost: 127.0.0.1:4173\r\n", true },
        { "two_one_of_which_fails", "Host: localhost\r\nHost: attacker.example\r\n", false },
    };
    return kCases;
}

std::string app_index_request(const std::string& fields)
{
    return "GET /app/index.html HTTP/1.1\r\n" + fields + "\r\n";
}

std::string app_index_answer(bool answered)
{
    // The same bytes that kAppIndex holds in the server's tests.
    if (answered)
        return http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "<p>app</p>");
    return http_answer("HTTP/1.1 403 Forbidden", "text/plain; charset=utf-8", "Forbidden");
}

} // namespace trelvo::server::testing
