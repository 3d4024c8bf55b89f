/*
 * Builds the request tables and exact expected answers that test how a server reads long or split
 * request heads, and drives each case over a loopback TCP connection. Each HeadCase is sent as its
 * segments with a 200 ms pause between them. A case with sent_while_reading bytes also sends those
 * from a second thread while the answer is read slowly through a 16384-byte receive buffer.
 * check_head_case compares the received bytes with the expected answer, requires a normal end of
 * stream, and then probes whether the server still takes bytes. The expected answers come from
 * http_answer and not from any server code.
 */
#include "server/testing/long_heads.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>

#include <thread>

#include "server/testing/raw_http.h"

namespace trelvo::server::testing {

namespace {

// The largest head the cases expect to be served: head_of_length(kHeadBound) is answered with the
// index page, and one byte more gets 431.
constexpr std::size_t kHeadBound = 64 * 1024;
constexpr std::string_view kText = "text/plain; charset=utf-8";

// Built once at static initialization. Each answer carries Content-Length and Connection: close,
// so every case expects the server to close after its answer.
const std::string kIndex = http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "<p>app</p>");
const std::string kForbidden = http_answer("HTTP/1.1 403 Forbidden", kText, "Forbidden");
const std::string kNotAllowed = http_answer("HTTP/1.1 405 Method Not Allowed", kText, "Method Not Allowed");
const std::string kTooLarge
    = http_answer("HTTP/1.1 431 Request Header Fields Too Large", kText, "Request Header Fields Too Large");

// A request for the index page whose query is `query_length` 'q' bytes, so the Host field only
// comes after them. For example, 8100 puts Host more than 8100 bytes into the head.
std::string query_request(std::size_t query_length, const std::string& host, const std::string& method = "GET")
{
    return method + " /app/index.html?" + std::string(query_length, 'q') + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// A head of exactly `length` bytes, its blank line included: the request line and
// `fields`, then one X-Fill field that makes up the length.
std::string head_of_length(
    std::size_t length, const std::string& fields = "Host: localhost\r\n", const std::string& method = "GET")
{
    // With the defaults, start is 30 bytes of request line, 17 of Host field and 8 of "X-Fill: ",
    // 55 in all. For length 65536 the fill is 65536 - 55 - 4 = 65477 bytes.
    const std::string start = method + " /app/index.html HTTP/1.1\r\n" + fields + "X-Fill: ";
    const std::string end = "\r\n\r\n";
    // `length` must be at least start.size() + 4, since the fill count is an unsigned difference.
    // The four end bytes close the X-Fill line and form the blank line.
    return start + std::string(length - start.size() - end.size(), 'f') + end;
}

} // namespace

// The vector is built on the first call and the same one is returned afterwards. `foreign` and
// `loopback` are only read during that first build.
const std::vector<HeadCase>& long_head_cases()
{
    const std::string foreign = "attacker.example:4173";
    const std::string loopback = "localhost:4173";
    // A HEAD case expects the same head with no body. A POST to the loopback host expects 405,
    // while a POST naming another host still expects 403, so the expected answers put the Host
    // refusal ahead of the method refusal.
    static const std::vector<HeadCase> kCases {
        // A query long enough pushes the Host field out of the first read.
        { "query_8100_foreign_host", { query_request(8100, foreign) }, kForbidden },
        { "query_9000_foreign_host", { query_request(9000, foreign) }, kForbidden },
        { "query_20000_foreign_host", { query_request(20000, foreign) }, kForbidden },
        { "query_8100_loopback_host", { query_request(8100, loopback) }, kIndex },
        { "query_9000_loopback_host", { query_request(9000, loopback) }, kIndex },
        { "query_20000_loopback_host", { query_request(20000, loopback) }, kIndex },
        { "head_query_9000_foreign_host", { query_request(9000, foreign, "HEAD") },
            http_answer("HTTP/1.1 403 Forbidden", kText, "Forbidden", true) },
        { "post_query_9000_foreign_host", { query_request(9000, foreign, "POST") }, kForbidden },
        { "post_query_9000_loopback_host", { query_request(9000, loopback, "POST") }, kNotAllowed },
        { "host_after_a_long_cookie_in_any_case",
            { "GET /app/index.html HTTP/1.1\r\nCookie: " + std::string(9000, 'c')
                + "\r\nhOsT: attacker.example\r\n\r\n" },
            kForbidden },
        { "second_host_after_a_long_cookie",
            { "GET /app/index.html HTTP/1.1\r\nHost: localhost\r\nCookie: " + std::string(9000, 'c')
                + "\r\nHost: attacker.example\r\n\r\n" },
            kForbidden },
        { "head_of_exactly_the_bound", { head_of_length(kHeadBound) }, kIndex },
        { "head_one_byte_over_the_bound", { head_of_length(kHeadBound + 1) }, kTooLarge },
        { "head_request_over_the_bound", { head_of_length(kHeadBound + 1, "", "HEAD") },
            http_answer(
                "HTTP/1.1 431 Request Header Fields Too Large", kText, "Request Header Fields Too Large", true) },
        { "post_over_the_bound", { head_of_length(kHeadBound + 1, "", "POST") }, kTooLarge },
        // A head over the bound is never served; one whose Host field was read names
        // another machine is refused as such.
        { "over_the_bound_with_a_foreign_host_read", { head_of_length(2 * kHeadBound, "Host: attacker.example\r\n") },
            kForbidden },
        { "over_the_bound_with_a_foreign_host_beyond_it",
            { "GET /app/index.html HTTP/1.1\r\nCookie: " + std::string(kHeadBound, 'c')
                + "\r\nHost: attacker.example\r\n\r\n" },
            kTooLarge },
        // What is not read of the request is read and dropped after the answer.
        { "a_mebibyte_of_head", { head_of_length(kMebibyte) }, kTooLarge },
        { "post_with_a_large_body",
            { "POST /app/index.html HTTP/1.1\r\nHost: localhost\r\nContent-Length: 524288\r\n\r\n"
                + std::string(524288, 'b') },
            kNotAllowed },
    };
    return kCases;
}

// Each case is sent in two segments 200 ms apart, so the server has read the first before the
// second arrives. A value split after "localhost" is judged as the whole joined name, and a second
// Host naming another machine expects 403 even after a loopback Host was read.
const std::vector<HeadCase>& segmented_head_cases()
{
    const std::string line = "GET /app/index.html HTTP/1.1\r\n";
    static const std::vector<HeadCase> kCases {
        { "foreign_host_in_second_segment", { line, "Host: attacker.example\r\n\r\n" }, kForbidden },
        { "loopback_host_in_second_segment", { line, "Host: 127.0.0.1:4173\r\n\r\n" }, kIndex },
        { "second_host_field_in_second_segment", { line + "Host: localhost\r\n", "Host: attacker.example\r\n\r\n" },
            kForbidden },
        { "field_name_split_in_any_case", { line + "hO", "sT: attacker.example\r\n\r\n" }, kForbidden },
        { "value_split_into_a_foreign_name", { line + "Host: localhost", ".attacker.example\r\n\r\n" }, kForbidden },
        { "value_split_before_the_port", { line + "Host: localhost:", "4173\r\n\r\n" }, kIndex },
        { "blank_line_split", { line + "Host: localhost\r\n\r", "\n" }, kIndex },
        { "blank_line_in_second_segment", { line + "Host: localhost\r\n", "\r\n" }, kIndex },
    };
    return kCases;
}

// Built once by an immediately invoked lambda, because the large answer and the pipelined requests
// need loops. The answer is the octet-stream head followed by the kLargeFileSize-byte pattern.
const std::vector<HeadCase>& closing_cases()
{
    static const std::vector<HeadCase> kCases = [] {
        const std::string large_answer = octet_stream_head(kLargeFileSize) + pattern(0, kLargeFileSize);
        // No blank line here: each case adds either a Content-Length field and the blank line, or
        // just the blank line.
        const std::string large_request = "GET /" + std::string(kLargeFilePath) + " HTTP/1.1\r\nHost: localhost\r\n";
        const std::string next_request = "GET /app/index.html HTTP/1.1\r\nHost: localhost\r\n\r\n";
        std::string more_requests;
        // next_request is 49 bytes, so this stops after 85599 copies at 4194351 bytes, just past 4
        // MiB.
        while (more_requests.size() < 4 * kMebibyte)
            more_requests += next_request;
        // The first two cases leave nothing more to come, so the server is expected to close at
        // once. The last two keep the client sending, so the server must still take bytes after
        // the answer.
        return std::vector<HeadCase> {
            { "get_without_a_body", { next_request }, kIndex, {}, AfterTheAnswer::closed_at_once },
            { "get_with_an_empty_body",
                { "GET /app/index.html HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n" }, kIndex, {},
                AfterTheAnswer::closed_at_once },
            // The body goes on coming long after the answer has filled every buffer.
            { "get_with_a_4_mib_body_while_10_mib_are_read_slowly",
                { large_request + "Content-Length: " + std::to_string(4 * kMebibyte) + "\r\n\r\n" }, large_answer,
                std::string(4 * kMebibyte, 'b'), AfterTheAnswer::lingering },
            // The second request comes with the first one's head, then 4 MiB of others.
            { "pipelined_requests_while_10_mib_are_read_slowly", { large_request + "\r\n" + next_request },
                large_answer, more_requests, AfterTheAnswer::lingering },
        };
    }();
    return kCases;
}

namespace {

// Sends a byte every 50 ms, `attempts` times, until a send fails: whether one did. A
// server that has closed its socket answers the first byte with a reset.
bool a_send_is_refused(const Fd& connection, int attempts)
{
    // One send can succeed before the reset arrives, so the loop keeps trying. With 40 attempts it
    // waits up to about 2 s; with 4, about 200 ms.
    for (int i = 0; i < attempts; ++i) {
        // MSG_NOSIGNAL turns a send on a reset connection into an error instead of SIGPIPE. An
        // EINTR failure does not count as refused and is simply tried again on the next round.
        if (::send(connection.get(), "x", 1, MSG_NOSIGNAL) < 0 && errno != EINTR)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

void check_head_case(uint16_t port, const HeadCase& head_case)
{
    // Only cases with bytes to send during the read use the slow reader. Its 16384-byte receive
    // buffer is set before connecting; the others keep the system default.
    const bool slow_reader = !head_case.sent_while_reading.empty();
    Fd connection = connect_loopback(port, slow_reader ? 16384 : 0);
    ASSERT_TRUE(connection.valid());
    for (std::size_t i = 0; i < head_case.segments.size(); ++i) {
        // Long enough for the server to have read what came before.
        if (i > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        send_all(connection, head_case.segments[i]);
    }
    Received received;
    if (slow_reader) {
        // The sender runs alongside the read because the server may not read the client while its
        // answer is stuck in full buffers; sending everything first from this thread could block
        // both sides. `connection` and `head_case` outlive the thread, since it is joined below.
        std::thread sender([&] { send_all(connection, head_case.sent_while_reading); });
        // At most 16384 bytes per recv with a 1 ms pause before each: at least 640 reads for the
        // 10 MiB answer.
        received = read_until_closed(connection, std::chrono::milliseconds(1), 16384);
        sender.join();
    } else {
        received = read_until_closed(connection);
    }
    // Long answers are compared by size and as a bool, so a mismatch does not print megabytes.
    // Short ones print both strings on failure.
    if (head_case.answer.size() > kHeadBound) {
        EXPECT_EQ(received.bytes.size(), head_case.answer.size());
        EXPECT_TRUE(received.bytes == head_case.answer) << "the answer differs from the head and the file";
    } else {
        EXPECT_EQ(received.bytes, head_case.answer);
    }
    // A reset shows here as ECONNRESET, and a time-out as EAGAIN.
    EXPECT_EQ(received.error, 0) << ::strerror(received.error);
    // Runs after the end of stream, so the whole answer has arrived. An `any` case checks nothing
    // more.
    if (head_case.after == AfterTheAnswer::closed_at_once) {
        EXPECT_TRUE(a_send_is_refused(connection, 40)) << "the server still holds the connection";
    } else if (head_case.after == AfterTheAnswer::lingering) {
        // A lingering server must go on accepting bytes for about 200 ms after the answer.
        EXPECT_FALSE(a_send_is_refused(connection, 4)) << "the server closed while the client could still send";
    }
}

void check_large_file_after_long_head(uint16_t port, bool slow_reader)
{
    // 8200 bytes of Cookie take the head past 8 KiB while keeping it well under kHeadBound, so the
    // file must still be served.
    const std::string request = "GET /" + std::string(kLargeFilePath)
        + " HTTP/1.1\r\nHost: localhost\r\nCookie: " + std::string(8200, 'c') + "\r\n\r\n";
    const std::string expected = octet_stream_head(kLargeFileSize) + pattern(0, kLargeFileSize);
    Fd connection = connect_loopback(port, slow_reader ? 16384 : 0);
    ASSERT_TRUE(connection.valid());
    send_all(connection, request);
    Received received;
    if (slow_reader) {
        // The server fills every buffer on the way and waits before the client reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        received = read_until_closed(connection, std::chrono::milliseconds(1), 16384);
    } else {
        received = read_until_closed(connection);
    }
    EXPECT_EQ(received.bytes.size(), expected.size());
    EXPECT_TRUE(received.bytes == expected) << "the answer differs from the head and the file";
    EXPECT_EQ(received.error, 0) << ::strerror(received.error);
}

} // namespace trelvo::server::testing
