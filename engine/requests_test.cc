// The engine program answering raw HTTP over TCP, compared byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "engine/testing/engine_process.h"
#include "server/testing/host_cases.h"
#include "server/testing/raw_http.h"
#include "server/testing/served_tree.h"

namespace trelvo::engine {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;
using namespace trelvo::engine::testing;

constexpr std::string_view kText = "text/plain; charset=utf-8";
const std::string kAppIndex = http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "<p>app</p>");
const std::string kGetAppIndex = "GET /app/index.html HTTP/1.1\r\nHost: localhost\r\n\r\n";
const std::string kNotAllowed = http_answer("HTTP/1.1 405 Method Not Allowed", kText, "Method Not Allowed");

// One engine for the whole suite, serving the test tree.
class Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_tree = new ServedTree;
        s_engine = new ServingEngine(serve_directory(s_tree->root()));
    }
    static void TearDownTestSuite()
    {
        delete s_engine;
        delete s_tree;
    }
    static ServedTree* s_tree;
    static ServingEngine* s_engine;
};

ServedTree* Engine::s_tree = nullptr;
ServingEngine* Engine::s_engine = nullptr;

struct RequestCase {
    const char* name;
    std::string request;
    std::string answer;
};

class EngineRequests : public Engine, public ::testing::WithParamInterface<RequestCase> { };

TEST_P(EngineRequests, AnswersByteForByte)
{
    EXPECT_EQ(http_exchange(s_engine->port, GetParam().request), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineRequests,
    ::testing::ValuesIn(std::vector<RequestCase> {
        { "get", "GET /app/note.txt HTTP/1.1\r\nHost: localhost\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\nhello" },
        { "head", "HEAD /app/note.txt HTTP/1.1\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 5\r\n"
            "Connection: close\r\n\r\n" },
        { "empty_file", "GET /app/empty.txt HTTP/1.1\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n" },
        { "directory_without_redirect", "GET /app/ HTTP/1.1\r\n\r\n", kAppIndex },
        { "query_and_fragment", "GET /app/index.html?v=2#top HTTP/1.1\r\n\r\n", kAppIndex },
        { "forbidden", "GET /app/link-out.txt HTTP/1.1\r\n\r\n",
            "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
            "Connection: close\r\n\r\nForbidden" },
        { "forbidden_escaped_climb", "GET /%2e%2e/secret.txt HTTP/1.1\r\n\r\n",
            http_answer("HTTP/1.1 403 Forbidden", kText, "Forbidden") },
        { "not_found", "GET /app/missing.txt HTTP/1.1\r\n\r\n",
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
            "Connection: close\r\n\r\nNot Found" },
        { "head_not_found", "HEAD /app/missing.txt HTTP/1.1\r\n\r\n",
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 9\r\n"
            "Connection: close\r\n\r\n" },
        { "method_not_allowed", "POST /app/index.html HTTP/1.1\r\n\r\n",
            "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 18\r\n"
            "Connection: close\r\n\r\nMethod Not Allowed" },
        { "lower_case_method", "get /app/index.html HTTP/1.1\r\n\r\n", kNotAllowed },
    }),
    [](const auto& info) { return std::string(info.param.name); });

class EngineHosts : public Engine, public ::testing::WithParamInterface<HostFieldCase> { };

TEST_P(EngineHosts, AnswersOnlyRequestsAddressedToThisMachine)
{
    EXPECT_EQ(
        http_exchange(s_engine->port, app_index_request(GetParam().fields)), app_index_answer(GetParam().answered));
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineHosts, ::testing::ValuesIn(host_field_cases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Engine, AnnouncesItsRootAndPort)
{
    EXPECT_EQ(s_engine->announcement,
        "engine: serving " + s_tree->root() + " at http://localhost:" + std::to_string(s_engine->port));
}

TEST_F(Engine, AnEmptyRequestIsAnsweredMethodNotAllowed)
{
    Fd connection = connect_loopback(s_engine->port);
    ASSERT_TRUE(connection.valid());
    ::shutdown(connection.get(), SHUT_WR);
    EXPECT_EQ(read_to_end(connection), kNotAllowed);
}

TEST_F(Engine, AConnectionThatSendsNothingDoesNotDelayAnother)
{
    Fd silent = connect_loopback(s_engine->port);
    ASSERT_TRUE(silent.valid());
    EXPECT_EQ(http_exchange(s_engine->port, kGetAppIndex), kAppIndex);
}

TEST_F(Engine, AClientThatClosesAtOnceDoesNotStopIt)
{
    for (int i = 0; i < 10; ++i)
        connect_loopback(s_engine->port).reset();
    EXPECT_EQ(http_exchange(s_engine->port, kGetAppIndex), kAppIndex);
}

TEST_F(Engine, IsNotReachableOverTheIpv6Loopback)
{
    EXPECT_FALSE(connect_ipv6_loopback(s_engine->port).valid());
}

TEST(EngineProgram, AnInterruptEndsItAtOnceWithoutAMessage)
{
    ServedTree tree;
    ServingEngine engine = serve_directory(tree.root());
    EXPECT_EQ(http_exchange(engine.port, kGetAppIndex), kAppIndex);
    engine.child.send_signal(SIGINT);
    Finished finished = engine.child.wait();
    EXPECT_EQ(finished.signal, SIGINT);
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "");
}

const std::string kTooManyOpenFiles = "engine: accept error: Too many open files (os error 24)\n";

// Reads the child's standard error until it holds `lines` lines or 10 s have passed.
std::string read_error_lines(Child& child, std::size_t lines)
{
    std::string err;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (static_cast<std::size_t>(std::count(err.begin(), err.end(), '\n')) < lines
        && std::chrono::steady_clock::now() < deadline)
        err += child.read_error_for(std::chrono::milliseconds(100));
    return err;
}

// Each whole line of `err` is the accept-error line of error number 24.
void expect_only_too_many_open_files(const std::string& err)
{
    for (std::size_t at = 0; at + kTooManyOpenFiles.size() <= err.size(); at += kTooManyOpenFiles.size())
        ASSERT_EQ(err.substr(at, kTooManyOpenFiles.size()), kTooManyOpenFiles) << "at byte " << at;
}

TEST(EngineProgram, EachFailedAcceptWritesItsLineAndTheLoopGoesOn)
{
    ScopedTempDir directory;
    uint16_t port = free_port();
    EngineLaunch launch({ "--port", std::to_string(port), "--dir", directory.path() });
    launch.before_exec = [] {
        // Descriptors 0 to 2 and the listener: no room for a connection.
        rlimit limit { 4, 4 };
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    Child child = launch_engine(launch);
    ASSERT_TRUE(child.read_line());
    Fd waiting = connect_loopback(port);
    ASSERT_TRUE(waiting.valid());
    std::string err = read_error_lines(child, 2);
    EXPECT_FALSE(child.exits_within(std::chrono::milliseconds(0)));
    child.send_signal(SIGKILL);
    err += child.wait().err;
    ASSERT_GE(err.size(), 2 * kTooManyOpenFiles.size());
    expect_only_too_many_open_files(err);
}

TEST(EngineProgram, WhileDescriptorsRunOutItWritesAFewLinesASecondAndThenServesAgain)
{
    ScopedTempDir directory;
    write_file(directory / "index.html", "<p>root</p>");
    uint16_t port = free_port();
    EngineLaunch launch({ "--port", std::to_string(port), "--dir", directory.path() });
    launch.before_exec = [] {
        // Descriptors 0 to 2, the listener and five more. Serving one request takes
        // three: the connection, its file and the one the next accept holds while it
        // waits (and the sanitizers' builds need two more once, for a pipe).
        rlimit limit { 9, 9 };
        ::setrlimit(RLIMIT_NOFILE, &limit);
    };
    Child child = launch_engine(launch);
    ASSERT_TRUE(child.read_line());
    const std::string served = http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "<p>root</p>");
    EXPECT_EQ(http_exchange(port, "GET / HTTP/1.1\r\n\r\n"), served);
    // Five connections that send nothing take the five descriptors.
    std::vector<Fd> idle;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(connect_loopback(port));
        ASSERT_TRUE(idle.back().valid());
    }
    // It waits in the listener's queue.
    Fd waiting = connect_loopback(port);
    ASSERT_TRUE(waiting.valid());

    std::string first = read_error_lines(child, 1);
    ASSERT_FALSE(first.empty()) << "no accept failed";
    // Without a pause between failed accepts this is many thousands of lines.
    std::string second = child.read_error_for(std::chrono::seconds(1));
    auto lines = std::count(second.begin(), second.end(), '\n');
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 20);
    expect_only_too_many_open_files(first + second);

    // The idle connections are answered and closed, which frees their descriptors:
    // the waiting one is accepted and served. Its request is sent once they are all
    // closed: sent earlier, it could be read while the last of them still held the
    // descriptor its file needs, and that answer would be "not found".
    for (const Fd& connection : idle) {
        ::shutdown(connection.get(), SHUT_WR);
        EXPECT_EQ(read_to_end(connection), kNotAllowed);
    }
    send_all(waiting, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(read_to_end(waiting), served);
    EXPECT_EQ(http_exchange(port, "GET / HTTP/1.1\r\n\r\n"), served);
    EXPECT_FALSE(child.exits_within(std::chrono::milliseconds(0)));
}

TEST(EngineProgram, TheSmallestStackStillServes)
{
    ServedTree tree;
    ServingEngine engine = serve_directory(tree.root(), { { "ENGINE_THREAD_STACK_SIZE", "0" } });
    EXPECT_EQ(http_exchange(engine.port, kGetAppIndex), kAppIndex);
}

TEST(EngineProgram, AThreadTheSystemRefusesEndsItWithStatus101)
{
    ServedTree tree;
    // Far more stack than the system can reserve.
    ServingEngine engine = serve_directory(tree.root(), { { "ENGINE_THREAD_STACK_SIZE", "1000000000000000" } });
    EXPECT_EQ(http_exchange(engine.port, kGetAppIndex), "");
    Finished finished = engine.child.wait();
    EXPECT_EQ(finished.exit_status, 101);
    EXPECT_EQ(finished.err,
        "engine: thread 'main' failed: failed to spawn thread: Resource temporarily unavailable (os error 11, "
        "EAGAIN)\n");
}

TEST(EngineProgram, RunningOutOfMemoryWritesTheSizeAndAborts)
{
#ifdef ENGINE_SANITIZED
    GTEST_SKIP() << "the sanitizers' own allocator reports exhaustion in its own way";
#else
    // The engine's first allocation is its list of arguments, 16 bytes for each: 1.6 MB
    // with 100,000 of them. Under the smallest address-space limit that lets the
    // program load and reach it, that allocation is the one that fails. A served file
    // no longer does: files are streamed, whatever their size.
    ScopedTempDir directory;
    std::vector<std::string> arguments(100000, "x");
    for (std::string argument :
        { std::string("--port"), std::to_string(free_port()), std::string("--dir"), directory.path() })
        arguments.push_back(argument);
    auto run_under = [&](rlim_t limit) {
        EngineLaunch launch(arguments);
        launch.before_exec = [limit] {
            rlimit address_space { limit, limit };
            ::setrlimit(RLIMIT_AS, &address_space);
        };
        Child child = launch_engine(launch);
        if (child.read_line(std::chrono::seconds(5))) {
            child.send_signal(SIGKILL);
            child.wait();
            return std::optional<Finished>();
        }
        return std::optional<Finished>(child.wait());
    };
    // Below the limit, loading fails (status 127, or a signal from the kernel); at or
    // above it the program reaches its first allocation: the allocation aborts, or,
    // far above, the engine starts.
    auto reaches_main = [](const std::optional<Finished>& outcome) { return !outcome || outcome->signal == SIGABRT; };
    rlim_t low = 1 << 20;
    rlim_t high = 1 << 30;
    ASSERT_FALSE(reaches_main(run_under(low)));
    ASSERT_TRUE(reaches_main(run_under(high)));
    while (high - low > 4096) {
        rlim_t middle = (low + (high - low) / 2) & ~rlim_t(4095);
        (reaches_main(run_under(middle)) ? high : low) = middle;
    }
    // Where loading ends moves by a few pages from run to run (the layout is random);
    // half a mebibyte above it the program loads, and the 1.6 MB still do not fit.
    auto outcome = run_under(high + 512 * 1024);
    ASSERT_TRUE(outcome) << "the engine started just above the smallest limit that loads it";
    EXPECT_EQ(outcome->signal, SIGABRT);
    EXPECT_EQ(outcome->err, "memory allocation of " + std::to_string(16 * (arguments.size() + 1)) + " bytes failed\n");
#endif
}

} // namespace
} // namespace trelvo::engine
