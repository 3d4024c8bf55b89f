/*
 * Tests parse_request_line on byte strings, and tests handle_connection end to end over a socket
 * pair against a served tree of files, comparing each answer byte for byte. Each exchange sends
 * the whole request before the handler starts, reads until the server's side ends, and then closes
 * the client so that a lingering close can finish. Separate tests cover an empty request, a head
 * that stalls past its time limit, and a peer that left before the answer.
 */
#include "server/request.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "server/testing/raw_http.h"
#include "server/testing/served_tree.h"

namespace trelvo::server {
namespace {

using trelvo::server::testing::http_answer;
using trelvo::server::testing::ServedTree;

struct LineCase {
    const char* name;
    std::string request;
    std::string method;
    std::string raw_path;
};

class ParseRequestLine : public ::testing::TestWithParam<LineCase> { };

TEST_P(ParseRequestLine, TakesMethodAndPath)
{
    RequestLine line = parse_request_line(GetParam().request);
    EXPECT_EQ(line.method, GetParam().method);
    EXPECT_EQ(line.raw_path, GetParam().raw_path);
}

// Worked examples: in empty_first_line the text before the first LF is empty once its CR is
// removed, so the method is "" and the path "/". A CR not followed by LF stays in the line and
// splits it as white space. \xFF and the truncated \xC3 each become U+FFFD.
INSTANTIATE_TEST_SUITE_P(Cases, ParseRequestLine,
    ::testing::ValuesIn(std::vector<LineCase> {
        { "ordinary", "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/a" },
        { "lf_only", "HEAD /a HTTP/1.1\nHost: x\n\n", "HEAD", "/a" },
        { "no_line_feed", "GET /a", "GET", "/a" },
        { "method_alone", "GET", "GET", "/" },
        { "method_alone_with_crlf", "GET\r\n", "GET", "/" },
        { "empty", "", "", "/" },
        { "empty_first_line", "\r\nGET /a HTTP/1.1\r\n", "", "/" },
        { "tab", "GET\t/a\tHTTP/1.1", "GET", "/a" },
        { "runs_of_white_space", "  GET   \t /a  ", "GET", "/a" },
        { "no_break_space", "GET\xC2\xA0/a HTTP/1.1", "GET", "/a" },
        { "lone_cr_is_white_space", "GET /a\rX HTTP/1.1", "GET", "/a" },
        { "invalid_bytes_replaced", "GET /\xFF\xC3 HTTP/1.1", "GET", "/\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "lower_case_method_kept", "get / HTTP/1.1", "get", "/" },
        { "header_lines_never_read", "GET\r\nX /b", "GET", "/" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Sends `request` over a socket pair to handle_connection and answers what came back.
std::string answer_to(const std::string& root, const std::string& request, bool close_sending_side = false)
{
    trelvo::server::testing::SocketPair pair = trelvo::server::testing::socket_pair();
    trelvo::server::testing::send_all(pair.client, request);
    if (close_sending_side)
        ::shutdown(pair.client.get(), SHUT_WR);
    Result<void> result;
    // handle_connection runs on a thread of its own, because after answering it may go on reading
    // from the client while this thread reads the answer.
    std::thread handler([&] { result = handle_connection(std::move(pair.server), root); });
    std::string received = trelvo::server::testing::read_to_end(pair.client);
    // The server reads what the client still sends until the client's end of stream.
    pair.client.reset();
    // The join comes after the client is closed. Without that, a handler that is dropping what the
    // client sends would wait out its whole drain limit.
    handler.join();
    // Every exchange, including those answered 403, 404 or 405, must end without an error.
    EXPECT_TRUE(result) << result.error_text();
    return received;
}

struct ExchangeCase {
    const char* name;
    std::string request;
    std::string expected;
    // A head without its blank line is judged once the client has ended its side.
    bool close_sending_side = false;
};

class HandleConnection : public trelvo::server::testing::WithSharedServedTree<::testing::TestWithParam<ExchangeCase>> {
};

TEST_P(HandleConnection, AnswersByteForByte)
{
    EXPECT_EQ(answer_to(s_tree->root(), GetParam().request, GetParam().close_sending_side), GetParam().expected);
}

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";
// kOk is only the status line. http_answer builds the whole answer around it for each body.
const std::string kOk = "HTTP/1.1 200 OK";
const std::string kNotFound = http_answer("HTTP/1.1 404 Not Found", kText, "Not Found");
const std::string kForbidden = http_answer("HTTP/1.1 403 Forbidden", kText, "Forbidden");
const std::string kNotAllowed = http_answer("HTTP/1.1 405 Method Not Allowed", kText, "Method Not Allowed");
const std::string kAppIndex = http_answer(kOk, kHtml, "<p>app</p>");

// Worked examples: "%+A" decodes to a line feed inside the file name. The "%" before the two-byte
// é stays, so "%é.txt" is looked up and not found. A bare "GET" falls back to the path "/". An
// empty first line gives an empty method and 405. The absolute form is taken as a path below the
// root. Only the first of two requests is answered. A 20000-byte field goes past the first read
// but stays under the 64 KiB bound.
INSTANTIATE_TEST_SUITE_P(Cases, HandleConnection,
    ::testing::ValuesIn(std::vector<ExchangeCase> {
        { "get_file", "GET /app/note.txt HTTP/1.1\r\nHost: localhost\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\nhello" },
        { "head_file", "HEAD /app/note.txt HTTP/1.1\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\n" },
        { "head_missing", "HEAD /app/missing HTTP/1.1\r\n\r\n",
            http_answer("HTTP/1.1 404 Not Found", kText, "Not Found", true) },
        { "directory", "GET /app HTTP/1.1\r\n\r\n", kAppIndex },
        { "query_and_fragment", "GET /app/index.html?v=2#top HTTP/1.1\r\n\r\n", kAppIndex },
        { "fragment_before_query", "GET /app/index.html#a?b HTTP/1.1\r\n\r\n", kAppIndex },
        { "escaped_question_mark", "GET /app/a%3Fb.txt HTTP/1.1\r\n\r\n", http_answer(kOk, kText, "question") },
        { "escaped_slash", "GET /app%2Findex.html HTTP/1.1\r\n\r\n", kAppIndex },
        { "escaped_accent", "GET /app/%C3%A9.txt HTTP/1.1\r\n\r\n", http_answer(kOk, kText, "accent") },
        { "plus_stays_plus", "GET /app/a+b.txt HTTP/1.1\r\n\r\n", http_answer(kOk, kText, "plus") },
        { "percent_plus_digit_is_line_feed", "GET /app/line%+Afeed.txt HTTP/1.1\r\n\r\n",
            http_answer(kOk, kText, "line feed") },
        { "percent_before_two_byte_character", "GET /app/%\xC3\xA9.txt HTTP/1.1\r\n\r\n", kNotFound },
        { "escaped_nul", "GET /app/index.html%00 HTTP/1.1\r\n\r\n", kNotFound },
        { "climbs_out", "GET /../secret.txt HTTP/1.1\r\n\r\n", kForbidden },
        { "climbs_out_escaped", "GET /%2e%2e/secret.txt HTTP/1.1\r\n\r\n", kForbidden },
        { "climbs_out_to_missing_file", "GET /../nothing.txt HTTP/1.1\r\n\r\n", kNotFound },
        { "method_alone", "GET", kNotFound, true },
        { "lower_case_method", "get / HTTP/1.1\r\n\r\n", kNotAllowed },
        { "post", "POST /app/index.html HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", kNotAllowed },
        { "options", "OPTIONS * HTTP/1.1\r\n\r\n", kNotAllowed },
        { "empty_first_line", "\r\nGET /app/index.html HTTP/1.1\r\n\r\n", kNotAllowed },
        { "tab_separates", "GET\t/app/index.html\tHTTP/1.1\r\n\r\n", kAppIndex },
        { "no_break_space_separates", "GET\xC2\xA0/app/index.html HTTP/1.1\r\n\r\n", kAppIndex },
        { "absolute_form", "GET http://127.0.0.1:4173/app/index.html HTTP/1.1\r\n\r\n", kNotFound },
        { "two_requests_one_answer", "GET /app/note.txt HTTP/1.1\r\n\r\nGET /app/index.html HTTP/1.1\r\n\r\n",
            http_answer(kOk, kText, "hello") },
        { "host_of_this_machine", "GET /app/note.txt HTTP/1.1\r\nHost: localhost:4173\r\n\r\n",
            http_answer(kOk, kText, "hello") },
        { "host_of_another_machine", "GET /app/note.txt HTTP/1.1\r\nHost: attacker.example\r\n\r\n", kForbidden },
        { "head_with_host_of_another_machine", "HEAD /app/note.txt HTTP/1.1\r\nHost: attacker.example\r\n\r\n",
            http_answer("HTTP/1.1 403 Forbidden", kText, "Forbidden", true) },
        { "any_method_with_host_of_another_machine", "POST /app/note.txt HTTP/1.1\r\nHost: attacker.example\r\n\r\n",
            kForbidden },
        { "longer_than_the_buffer", "GET /app/note.txt HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n",
            http_answer(kOk, kText, "hello") },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The client sends nothing and ends its side, so the first read takes 0 bytes. The head has no
// Host field to refuse, and its empty method is answered 405.
TEST(HandleConnectionEmpty, NothingReceivedIsAnsweredMethodNotAllowed)
{
    ServedTree tree;
    EXPECT_EQ(answer_to(tree.root(), "", true), kNotAllowed);
}

// The head's blank line never comes. After 200 ms the error is returned, and the client sees its
// stream end with no bytes and no error.
TEST(HandleConnectionSlowHead, AHeadThatDoesNotEndInTimeIsClosedUnanswered)
{
    ServedTree tree;
    trelvo::server::testing::SocketPair pair = trelvo::server::testing::socket_pair();
    trelvo::server::testing::send_all(pair.client, "GET /app/note.txt HTTP/1.1\r\nHost: localhost\r\n");
    ConnectionLimits limits;
    limits.head.time = std::chrono::milliseconds(200);
    auto result = handle_connection(std::move(pair.server), tree.root(), limits);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "the request head did not end in time");
    trelvo::server::testing::Received received = trelvo::server::testing::read_until_closed(pair.client);
    EXPECT_EQ(received.bytes, "");
    EXPECT_EQ(received.error, 0);
}

// The client closes before the answer is written, so the write fails. By default SIGPIPE would end
// the test process, so this test checks that the failure comes back as an error text instead.
TEST(HandleConnectionEmpty, APeerThatWentAwayIsAnErrorNotASignal)
{
    ServedTree tree;
    trelvo::server::testing::SocketPair pair = trelvo::server::testing::socket_pair();
    trelvo::server::testing::send_all(pair.client, "GET /app/note.txt HTTP/1.1\r\n\r\n");
    pair.client.reset();
    auto result = handle_connection(std::move(pair.server), tree.root());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "Broken pipe (os error 32)");
}

} // namespace
} // namespace trelvo::server
