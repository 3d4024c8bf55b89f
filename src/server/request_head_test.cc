/*
 * Tests end_of_head on plain byte strings, and tests read_request_head and more_may_come over a
 * connected socket pair with a client thread that sends in steps. Between steps the client waits
 * until its socket holds no unsent bytes, so each step reaches the server in a read of its own and
 * the first read's bytes are known. The head tests cover the blank line, a client that ends its
 * side, the bound and the time limit.
 */
#include "server/request_head.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <thread>

#include "server/testing/raw_http.h"
#include "testing/wait_until.h"

namespace trelvo::server {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;

// When `ends` is set the expected end is head.size(), so anything in `rest`, even another blank
// line, must come after the first one.
struct EndCase {
    const char* name;
    std::string head; // up to the end of the head, or all the bytes when none ends it
    std::string rest; // what follows the head
    bool ends;
};

class EndOfHead : public ::testing::TestWithParam<EndCase> { };

TEST_P(EndOfHead, IsJustAfterTheFirstBlankLine)
{
    std::optional<std::size_t> end = end_of_head(GetParam().head + GetParam().rest);
    if (GetParam().ends)
        EXPECT_EQ(end, GetParam().head.size());
    else
        EXPECT_EQ(end, std::nullopt);
}

// Worked example for two_carriage_returns_are_no_blank_line: the line feed after "GET /\r" is
// followed by "\r\r", and the one before "Host" by "H". The line feed after "x\r" is followed by
// "\r\n", so the end is its offset plus 3, which is the head's length.
INSTANTIATE_TEST_SUITE_P(Cases, EndOfHead,
    ::testing::ValuesIn(std::vector<EndCase> {
        { "crlf", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "body", true },
        { "line_feeds_only", "GET /\nHost: x\n\n", "", true },
        { "line_feed_then_crlf", "GET /\n\r\n", "", true },
        { "request_line_alone", "GET / HTTP/1.1\r\n\r\n", "GET / HTTP/1.1\r\n\r\n", true },
        { "blank_lines_in_the_body_do_not_count", "GET /\r\n\r\n", "a\n\nb\r\n\r\n", true },
        { "line_feeds_at_the_start", "\n\n", "Host: x\r\n\r\n", true },
        { "empty_request_line", "\r\nHost: x\r\n\r\n", "", true },
        { "two_carriage_returns_are_no_blank_line", "GET /\r\n\r\r\nHost: x\r\n\r\n", "", true },
        { "no_line_feed", "GET /", "", false },
        { "fields_without_a_blank_line", "GET / HTTP/1.1\r\nHost: x\r\n", "", false },
        { "cut_after_the_carriage_return", "GET / HTTP/1.1\r\nHost: x\r\n\r", "", false },
        { "empty", "", "", false },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// With `from` at 3, the line feed at offset 2 is skipped and the one at 3 is followed by "cd", so
// no end is found. read_request_head relies on this when it starts its search two bytes before the
// bytes it has just added.
TEST(EndOfHeadFrom, LooksAtLineFeedsFromThatOffsetOn)
{
    EXPECT_EQ(end_of_head("ab\n\ncd", 2), 4u);
    EXPECT_EQ(end_of_head("ab\n\ncd", 3), std::nullopt);
    EXPECT_EQ(end_of_head("ab\n\r\ncd", 2), 5u);
}

// Sends `bytes` and waits until the other end has read them all.
void send_and_wait_until_read(const Fd& client, std::string_view bytes)
{
    send_all(client, bytes);
    EXPECT_TRUE(wait_until(
        [&] {
            // Starting at -1 and also checking the ioctl's result means that a failed ioctl never
            // counts as everything read.
            int unread = -1;
            return ::ioctl(client.get(), SIOCOUTQ, &unread) == 0 && unread == 0;
        },
        std::chrono::seconds(10)));
}

// The first read takes only "GET /a HTTP/1.1\r\nHo", so first_read() ends inside a field name
// while `bytes` holds everything. The blank line and "body" come in one send, so the read that
// ends the head keeps "body" after it.
TEST(ReadRequestHead, ReadsOnAfterTheFirstReadUntilTheBlankLine)
{
    SocketPair pair = socket_pair();
    std::thread client([&] {
        send_and_wait_until_read(pair.client, "GET /a HTTP/1.1\r\nHo");
        send_and_wait_until_read(pair.client, "st: x\r\n");
        send_all(pair.client, "\r\nbody");
    });
    auto head = read_request_head(pair.server, {});
    client.join();
    ASSERT_TRUE(head) << head.error_text();
    EXPECT_EQ(head->first_read(), "GET /a HTTP/1.1\r\nHo");
    EXPECT_EQ(head->bytes, "GET /a HTTP/1.1\r\nHost: x\r\n\r\nbody");
    EXPECT_FALSE(head->over_bound);
}

// With a one-hour time limit, a second read would stall the test, so passing shows that the first
// read's blank line ends read_request_head at once.
TEST(ReadRequestHead, AFirstReadThatHoldsTheBlankLineIsTheWholeHead)
{
    SocketPair pair = socket_pair();
    send_all(pair.client, "GET /a HTTP/1.1\r\n\r\n");
    // Nothing more comes, and the client does not end its side: no second read waits.
    auto head = read_request_head(pair.server, { .bytes = 64 * 1024, .time = std::chrono::hours(1) });
    ASSERT_TRUE(head) << head.error_text();
    EXPECT_EQ(head->bytes, "GET /a HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head->first_read_size, head->bytes.size());
}

// After "Host: x" the client shuts down writing, so the next read takes 0 bytes and the loop
// stops. The result is no error, with no blank line and no over_bound.
TEST(ReadRequestHead, AClientThatEndsItsSideEndsTheHead)
{
    SocketPair pair = socket_pair();
    std::thread client([&] {
        send_and_wait_until_read(pair.client, "GET /a HTTP/1.1\r\n");
        send_all(pair.client, "Host: x");
        ::shutdown(pair.client.get(), SHUT_WR);
    });
    auto head = read_request_head(pair.server, {});
    client.join();
    ASSERT_TRUE(head) << head.error_text();
    EXPECT_EQ(head->first_read(), "GET /a HTTP/1.1\r\n");
    EXPECT_EQ(head->bytes, "GET /a HTTP/1.1\r\nHost: x");
    EXPECT_FALSE(head->over_bound);
}

// The buffer grows from 8192 to 16384, 32768 and then 65536, which is capped at the bound. Once it
// holds 65536 bytes, over_bound is set, so `bytes` is exactly the first 65536 bytes sent, out of
// the 70000 or more in the request.
TEST(ReadRequestHead, AHeadWithoutABlankLineInTheBoundPassesIt)
{
    SocketPair pair = socket_pair();
    const std::string request = "GET /a HTTP/1.1\r\nX-Fill: " + std::string(70000, 'f') + "\r\n\r\n";
    std::thread client([&] { send_all(pair.client, request); });
    auto head = read_request_head(pair.server, { .bytes = 65536, .time = std::chrono::hours(1) });
    ASSERT_TRUE(head) << head.error_text();
    EXPECT_TRUE(head->over_bound);
    EXPECT_EQ(head->bytes, request.substr(0, 65536));
    EXPECT_LE(head->first_read_size, kFirstReadSize);
    // What is left unread is the caller's; here the client's send may finish.
    pair.server.reset();
    client.join();
}

// The head lacks its blank line, and the client neither sends more nor ends its side, so
// wait_readable reaches the 200 ms deadline.
TEST(ReadRequestHead, ARestOfTheHeadThatDoesNotComeInTimeIsAnError)
{
    SocketPair pair = socket_pair();
    send_all(pair.client, "GET /a HTTP/1.1\r\nHost: x\r\n");
    auto head = read_request_head(pair.server, { .bytes = 65536, .time = std::chrono::milliseconds(200) });
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error_text(), "the request head did not end in time");
}

// client_ends_its_side is needed by rows whose head has no blank line, which would otherwise wait
// out the 20 s limit.
struct MoreCase {
    const char* name;
    std::string sent;
    bool client_ends_its_side;
    bool more_may_come;
};

class MoreMayCome : public ::testing::TestWithParam<MoreCase> { };

// The head is read as the server reads it, with a bound of 8192 bytes.
TEST_P(MoreMayCome, WhenTheHeadIsCutOrAnnouncesOrCarriesMore)
{
    SocketPair pair = socket_pair();
    std::thread client([&] {
        send_all(pair.client, GetParam().sent);
        if (GetParam().client_ends_its_side)
            ::shutdown(pair.client.get(), SHUT_WR);
    });
    auto head = read_request_head(pair.server, { .bytes = 8192, .time = std::chrono::seconds(20) });
    client.join();
    ASSERT_TRUE(head) << head.error_text();
    EXPECT_EQ(more_may_come(*head), GetParam().more_may_come);
}

// kGet stops before the blank line, so each row adds "\r\n" or more fields.
const std::string kGet = "GET /a HTTP/1.1\r\nHost: x\r\n";

// Worked examples: in a_second_content_length, one non-zero length among the fields announces a
// body. A space before the colon still matches after trimming. In head_over_the_bound, 9000 f's
// pass the 8192-byte bound, so the rest is still unread.
INSTANTIATE_TEST_SUITE_P(Cases, MoreMayCome,
    ::testing::ValuesIn(std::vector<MoreCase> {
        { "get_without_a_body", kGet + "\r\n", false, false },
        { "line_feeds_only", "GET /a\nHost: x\n\n", false, false },
        { "content_length_0", kGet + "Content-Length: 0\r\n\r\n", false, false },
        { "content_length_0_among_spaces", kGet + "content-length: \t0 \r\n\r\n", false, false },
        { "client_ended_its_side_in_the_head", kGet + "Accept: *", true, false },
        { "client_sent_nothing", "", true, false },
        { "content_length", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\n", false, true },
        { "content_length_in_any_case", kGet + "cONTENT-lENGTH: 12\r\n\r\n", false, true },
        { "content_length_not_a_number", kGet + "Content-Length: zero\r\n\r\n", false, true },
        { "a_second_content_length", kGet + "Content-Length: 0\r\nContent-Length: 3\r\n\r\n", false, true },
        { "content_length_with_a_space_before_the_colon", kGet + "Content-Length : 3\r\n\r\n", false, true },
        { "transfer_encoding", kGet + "Transfer-Encoding: chunked\r\n\r\n", false, true },
        { "transfer_encoding_in_any_case", kGet + "TRANSFER-encoding: gzip\r\n\r\n", false, true },
        { "body_bytes_with_the_head", kGet + "\r\nab", false, true },
        { "a_second_request_with_the_head", kGet + "\r\n" + kGet + "\r\n", false, true },
        { "head_over_the_bound", kGet + "X-Fill: " + std::string(9000, 'f') + "\r\n\r\n", false, true },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::server
