/*
 * Tests write_response over a socket pair by reading the client end until it closes and comparing
 * the exact bytes. The cases cover each reason phrase, an empty body, a head-only answer, an 8 MiB
 * body that needs partial writes and a peer that closed first. content_type_for is checked against
 * a table of paths, including names whose extension is missing, upper-case or only partly known.
 */
#include "server/response.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "server/testing/raw_http.h"

namespace trelvo::server {
namespace {

using trelvo::server::testing::socket_pair;
using trelvo::server::testing::SocketPair;

// Writes one answer and closes the server's end, then reads what arrived.
std::string written(uint16_t status, std::string_view content_type, std::string_view body, bool head_only)
{
    // The reader runs on its own thread because the sender blocks once the socket buffer is full;
    // with an 8 MiB body it would never finish otherwise.
    SocketPair pair = socket_pair();
    std::string received;
    std::thread reader([&] { received = trelvo::server::testing::read_to_end(pair.client); });
    EXPECT_TRUE(write_response(pair.server, status, content_type, Body::fixed(body), head_only));
    // Closing the server end is what lets read_to_end return, since the reader waits for the end
    // of the stream.
    pair.server.reset();
    reader.join();
    return received;
}

TEST(WriteResponse, WritesTheFourLineHeadAndTheBody)
{
    EXPECT_EQ(written(200, "text/plain; charset=utf-8", "hello", false),
        "HTTP/1.1 200 OK\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 5\r\n"
        "Connection: close\r\n"
        "\r\n"
        "hello");
}

TEST(WriteResponse, EmptyBodyHasLengthZeroAndNothingAfterTheHead)
{
    EXPECT_EQ(written(200, "application/octet-stream", "", false),
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
}

TEST(WriteResponse, HeadOnlyKeepsTheFullLengthAndSendsNoBody)
{
    // Content-Length stays 9, the length of "Not Found", although no body follows it.
    EXPECT_EQ(written(404, kTextPlain, "Not Found", true),
        "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
        "Connection: close\r\n\r\n");
}

TEST(WriteResponse, MethodNotAllowed)
{
    EXPECT_EQ(written(405, kTextPlain, "Method Not Allowed", false),
        "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 18\r\nConnection: close\r\n\r\nMethod Not Allowed");
}

TEST(WriteResponse, RequestHeaderFieldsTooLarge)
{
    EXPECT_EQ(written(431, kTextPlain, "Request Header Fields Too Large", false),
        "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: 31\r\nConnection: close\r\n\r\nRequest Header Fields Too Large");
}

TEST(WriteResponse, AnyOtherStatusIsCalledError)
{
    EXPECT_EQ(written(500, kTextPlain, "", false),
        "HTTP/1.1 500 Error\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    EXPECT_EQ(reason_phrase(403), "Forbidden");
}

TEST(WriteResponse, SendsALargeBodyWholeAcrossPartialWrites)
{
    // 8 MiB is far more than a socket buffer holds, so sends return partial counts and send_all
    // has to resume in the middle of a piece.
    std::string body(8 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 7 + i / 4096);
    std::string received = written(200, "application/octet-stream", body, false);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 8388608\r\n"
                       "Connection: close\r\n\r\n";
    ASSERT_EQ(received.size(), head.size() + body.size());
    EXPECT_EQ(received.substr(0, head.size()), head);
    // EXPECT_TRUE on == keeps a failure from printing both 8 MiB strings.
    EXPECT_TRUE(received.substr(head.size()) == body);
}

TEST(WriteResponse, PeerThatWentAwayIsAnErrorAndNoSignal)
{
    SocketPair pair = socket_pair();
    // The client end is closed before anything is sent, so the first sendmsg fails with EPIPE.
    // MSG_NOSIGNAL turns that into this error rather than a SIGPIPE that would end the test
    // process.
    pair.client.reset();
    auto result = write_response(pair.server, 200, kTextPlain, Body::fixed("hello"), false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "Broken pipe (os error 32)");
}

struct TypeCase {
    const char* name;
    std::string path;
    std::string_view expected;
};

class ContentTypeFor : public ::testing::TestWithParam<TypeCase> { };

TEST_P(ContentTypeFor, ByExactExtension)
{
    EXPECT_EQ(content_type_for(GetParam().path), GetParam().expected);
}

constexpr std::string_view kOctet = "application/octet-stream";

// Matching is exact on the last extension. "bundle.js.map" counts as map and "archive.tar.gz" as
// the unknown gz. A name that is only ".txt" counts as having no extension, and a dot in a
// directory name does not count.
INSTANTIATE_TEST_SUITE_P(Cases, ContentTypeFor,
    ::testing::ValuesIn(std::vector<TypeCase> {
        { "html", "/r/app/index.html", "text/html; charset=utf-8" },
        { "js", "/r/app.js", "text/javascript; charset=utf-8" },
        { "mjs", "/r/app.mjs", "text/javascript; charset=utf-8" },
        { "css", "/r/style.css", "text/css; charset=utf-8" },
        { "json", "/r/data.json", "application/json; charset=utf-8" },
        { "source_map", "/r/bundle.js.map", "application/json; charset=utf-8" },
        { "name_record", "/r/app/.trelvo-desktop.json", "application/json; charset=utf-8" },
        { "wasm", "/r/m.wasm", "application/wasm" },
        { "svg", "/r/logo.svg", "image/svg+xml" },
        { "png", "/r/i.png", "image/png" },
        { "jpg", "/r/i.jpg", "image/jpeg" },
        { "jpeg", "/r/i.jpeg", "image/jpeg" },
        { "ico", "/r/favicon.ico", "image/x-icon" },
        { "txt", "/r/note.txt", "text/plain; charset=utf-8" },
        { "upper_case_html", "/r/index.HTML", kOctet },
        { "htm", "/r/page.htm", kOctet },
        { "gif", "/r/i.gif", kOctet },
        { "webp", "/r/i.webp", kOctet },
        { "ttf", "/r/f.ttf", kOctet },
        { "woff", "/r/f.woff", kOctet },
        { "woff2", "/r/f.woff2", kOctet },
        { "tar_gz", "/r/archive.tar.gz", kOctet },
        { "no_dot", "/r/README", kOctet },
        { "ends_in_dot", "/r/name.", kOctet },
        { "only_a_leading_dot", "/r/.txt", kOctet },
        { "dot_only_in_directory", "/r/site.html/file", kOctet },
        { "extension_not_utf8", "/r/a.\xFF", kOctet },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::server
