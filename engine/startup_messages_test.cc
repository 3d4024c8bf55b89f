// The engine program's start-up: exact messages on its two streams and exit statuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/real_path.h"
#include "engine/startup.h"
#include "engine/testing/engine_process.h"
#include "server/testing/raw_http.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::engine {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;
using namespace trelvo::engine::testing;

// The full answer that a GET for an unservable path gets, compared with each exchange byte for
// byte.
const std::string kNotFound = http_answer("HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found");

std::string canonical(const std::string& path)
{
    auto resolved = real_path(path);
    // Falls back to the text unchanged when it cannot be resolved.
    return resolved ? *resolved : path;
}

// Runs an engine that must stop at start-up and answers how it ended.
Finished stopped_engine(EngineLaunch launch)
{
    return launch_engine(launch).wait();
}

// Starts an engine whose announcement cannot be read and waits until it listens,
// trying another port when the one found free was taken meanwhile.
struct ListeningEngine {
    Child child;
    uint16_t port;
};

ListeningEngine launch_listening(EngineLaunch launch)
{
    std::vector<std::string> arguments = launch.arguments;
    // Up to five ports are tried; the original arguments are restored each time before the new
    // port is appended.
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint16_t port = free_port();
        launch.arguments = arguments;
        launch.arguments.insert(launch.arguments.end(), { "--port", std::to_string(port) });
        Child child = launch_engine(launch);
        // About 400 polls of at least 10 ms each per port, cut short as soon as the child exits,
        // as it does when the bind fails.
        for (int wait = 0; wait < 400 && !child.exits_within(std::chrono::milliseconds(0)); ++wait) {
            // A connection alone could reach another process that took the port; the child still
            // running 100 ms later shows the listener is the engine's.
            if (connect_loopback(port).valid() && !child.exits_within(std::chrono::milliseconds(100)))
                return { std::move(child), port };
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ADD_FAILURE() << "the engine did not listen";
    // When no attempt succeeds, the test is failed and port 0 is returned with a Child started
    // from an empty command.
    return { Child::start({}, [] {}), 0 };
}

TEST(EngineStartup, AMissingDirectoryEndsWithStatus1)
{
    ScopedTempDir temp;
    uint16_t port = free_port();
    Finished finished = stopped_engine({ { "--port", std::to_string(port), "--dir", temp / "missing" } });
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.err,
        "engine: cannot access directory '" + temp / "missing" + "': No such file or directory (os error 2)\n");
    EXPECT_EQ(finished.out, "");
    EXPECT_FALSE(connect_loopback(port).valid());
}

TEST(EngineStartup, AnEmptyDirectoryTextShowsTwoQuotes)
{
    // An empty directory text is refused like a missing path, and the message shows the empty text
    // between the quotes.
    Finished finished = stopped_engine({ { "--port", std::to_string(free_port()), "--dir", "" } });
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.err, "engine: cannot access directory '': No such file or directory (os error 2)\n");
}

TEST(EngineStartup, ARegularFileIsServedAsRootAndAnswersNotFound)
{
    ScopedTempDir temp;
    write_file(temp / "file", "x");
    // served_root accepts a regular file, so the engine starts and announces the file as its root.
    ServingEngine engine = serve_directory(temp / "file");
    // read_line returns the announcement without its line feed.
    EXPECT_EQ(engine.announcement,
        "engine: serving " + canonical(temp / "file") + " at http://localhost:" + std::to_string(engine.port));
    // With a file as root, neither the root nor a path beneath it is served, so both methods get
    // the 404 answer.
    EXPECT_EQ(http_exchange(engine.port, "GET / HTTP/1.1\r\n\r\n"), kNotFound);
    EXPECT_EQ(http_exchange(engine.port, "HEAD /file HTTP/1.1\r\n\r\n"),
        http_answer("HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found", true));
}

TEST(EngineStartup, ARegularFileWithATrailingSlashIsNotADirectory)
{
    ScopedTempDir temp;
    write_file(temp / "file", "x");
    // The trailing slash makes resolution fail with the not-a-directory error, and the message
    // keeps the slash as typed.
    Finished finished = stopped_engine({ { "--port", std::to_string(free_port()), "--dir", temp / "file/" } });
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(
        finished.err, "engine: cannot access directory '" + temp / "file/" + "': Not a directory (os error 20)\n");
}

TEST(EngineStartup, ADirectoryBehindOneWithoutSearchPermissionIsRefused)
{
    ScopedTempDir temp;
    // The temporary directory is opened to everyone, so that only closed, with mode 0700, blocks
    // the user the child switches to in before_exec.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((temp / "closed").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((temp / "closed/site").c_str(), 0755), 0);
    EngineLaunch launch { { "--port", std::to_string(free_port()), "--dir", temp / "closed/site" } };
    launch.before_exec = become_unprivileged_user;
    Finished finished = stopped_engine(launch);
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.err,
        "engine: cannot access directory '" + temp / "closed/site" + "': Permission denied (os error 13)\n");
}

TEST(EngineStartup, TheDefaultDirectoryIsTheCanonicalWorkingDirectory)
{
    ScopedTempDir temp;
    ASSERT_EQ(::mkdir((temp / "site").c_str(), 0755), 0);
    // The working directory is entered through a link, and the announcement must show the resolved
    // site path.
    ASSERT_EQ(::symlink("site", (temp / "link").c_str()), 0);
    write_file(temp / "site/index.html", "home");
    uint16_t port = free_port();
    EngineLaunch launch { { "--port", std::to_string(port) } };
    launch.before_exec = [&] {
        // Exit status 126 from the child reports a failed chdir before the engine runs.
        if (::chdir((temp / "link").c_str()) != 0)
            ::_exit(126);
    };
    Child child = launch_engine(launch);
    EXPECT_EQ(child.read_line(),
        "engine: serving " + canonical(temp / "site") + " at http://localhost:" + std::to_string(port));
    EXPECT_EQ(http_exchange(port, "GET / HTTP/1.1\r\n\r\n"),
        http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "home"));
}

TEST(EngineStartup, ARootThatIsNotUtf8IsShownWithReplacementsAndStillServed)
{
    ScopedTempDir temp;
    // A directory name holding a byte that is not valid UTF-8, reached through a link.
    ASSERT_EQ(::mkdir((temp / "s\xFFte").c_str(), 0755), 0);
    write_file(temp / "s\xFFte/index.html", "odd");
    ASSERT_EQ(::symlink("s\xFFte", (temp / "link").c_str()), 0);
    ServingEngine engine = serve_directory(temp / "link");
    // The announcement shows the replacement in place of the bad byte, while requests still find
    // index.html, so the raw bytes are kept for serving.
    EXPECT_EQ(engine.announcement,
        "engine: serving " + canonical(temp.path())
            + "/s\xEF\xBF\xBDte at http://localhost:" + std::to_string(engine.port));
    EXPECT_EQ(http_exchange(engine.port, "GET / HTTP/1.1\r\n\r\n"),
        http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "odd"));
}

TEST(EngineStartup, PortZeroIsAnnouncedAsZero)
{
    ScopedTempDir temp;
    Child child = launch_engine({ { "--port", "0", "--dir", temp.path() } });
    // The port is printed as given, since the bound one is never read back.
    EXPECT_EQ(child.read_line(), "engine: serving " + canonical(temp.path()) + " at http://localhost:0");
}

TEST(EngineStartup, APortInUseEndsWithStatus1)
{
    ScopedTempDir temp;
    // Taken by a listener of this test (another port when that one was taken meanwhile).
    uint16_t port = free_port();
    // open_listener can fail when another process took the port after free_port; up to five fresh
    // ports are tried.
    auto taken = open_listener(port);
    for (int attempt = 0; attempt < 5 && !taken; ++attempt)
        taken = open_listener(port = free_port());
    ASSERT_TRUE(taken);
    Finished finished = stopped_engine({ { "--port", std::to_string(port), "--dir", temp.path() } });
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.err,
        "engine: failed to bind 127.0.0.1:" + std::to_string(port) + ": Address already in use (os error 98)\n");
    EXPECT_EQ(finished.out, "");

    // Same held port with a missing directory: the directory message is the one shown, so the root
    // is checked before binding.
    Finished missing = stopped_engine({ { "--port", std::to_string(port), "--dir", temp / "missing" } });
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err,
        "engine: cannot access directory '" + temp / "missing" + "': No such file or directory (os error 2)\n");
}

struct InvalidArgumentCase {
    const char* name;
    // Unset means argv[0] stays the binary's path.
    std::optional<std::string> program_path;
    std::vector<std::string> arguments;
    // The expected quoted form in the message: invalid bytes as backslash-x escapes inside double
    // quotes.
    std::string quoted;
};

class EngineInvalidArgument : public ::testing::TestWithParam<InvalidArgumentCase> { };

TEST_P(EngineInvalidArgument, EndsWithAFailureReportAndStatus101)
{
    const InvalidArgumentCase& c = GetParam();
    uint16_t port = free_port();
    // Each case keeps a free port, so only the argument under test differs from a normal start.
    std::vector<std::string> arguments { "--port", std::to_string(port) };
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EngineLaunch launch(arguments);
    launch.program_path = c.program_path;
    Finished finished = stopped_engine(launch);
    // Status 101 with a 'main' failure report, unlike the status 1 of the start-up checks.
    EXPECT_EQ(finished.exit_status, 101);
    EXPECT_EQ(
        finished.err, "engine: thread 'main' failed: command-line argument is not valid UTF-8: " + c.quoted + "\n");
    EXPECT_EQ(finished.out, "");
    EXPECT_FALSE(connect_loopback(port).valid());
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineInvalidArgument,
    ::testing::ValuesIn(std::vector<InvalidArgumentCase> {
        { "program_path", "en\xFFgine", {}, "\"en\\xFFgine\"" },
        { "passed_over", std::nullopt, { "x\xC3(" }, "\"x\\xC3(\"" },
        { "dir_value", std::nullopt, { "--dir", "/tmp/\xED\xA0\x80" }, "\"/tmp/\\xED\\xA0\\x80\"" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineOutput, AnnouncementIsOnAPipeBeforeTheFirstConnection)
{
    ScopedTempDir temp;
    ServingEngine engine = serve_directory(temp.path());
    // serve_directory read the whole line, line feed included, while nobody had connected.
    EXPECT_EQ(engine.announcement.rfind("engine: serving ", 0), 0u);
}

TEST(EngineOutput, StandardOutputAPipeWithoutReaderEndsWithStatus101)
{
    ScopedTempDir temp;
    uint16_t port = free_port();
    EngineLaunch launch { { "--port", std::to_string(port), "--dir", temp.path() } };
    // A pipe whose reading end is closed, so writing the announcement fails with the broken-pipe
    // error.
    launch.stdio.out = Stdio::broken_pipe;
    Finished finished = stopped_engine(launch);
    EXPECT_EQ(finished.exit_status, 101);
    EXPECT_EQ(finished.err, "engine: thread 'main' failed: failed printing to stdout: Broken pipe (os error 32)\n");
    // No listener remains on the port once the engine has ended.
    EXPECT_FALSE(connect_loopback(port).valid());
}

TEST(EngineOutput, StandardErrorAPipeWithoutReaderTurnsStatus1Into101)
{
    ScopedTempDir temp;
    EngineLaunch launch { { "--port", std::to_string(free_port()), "--dir", temp / "missing" } };
    // The status-1 failure message cannot be written either, and that failure turns the exit into
    // 101.
    launch.stdio.err = Stdio::broken_pipe;
    Finished finished = stopped_engine(launch);
    EXPECT_EQ(finished.exit_status, 101);
    EXPECT_EQ(finished.out, "");
}

TEST(EngineOutput, ClosedStandardOutputServesNormally)
{
    ScopedTempDir temp;
    write_file(temp / "index.html", "home");
    EngineLaunch launch({ "--dir", temp.path() });
    // With standard output closed the announcement cannot be read, so launch_listening waits by
    // connecting instead.
    launch.stdio.out = Stdio::closed;
    ListeningEngine engine = launch_listening(launch);
    EXPECT_EQ(http_exchange(engine.port, "GET / HTTP/1.1\r\n\r\n"),
        http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "home"));
}

TEST(EngineOutput, StandardOutputNotOpenForWritingServesWithoutAMessage)
{
    ScopedTempDir temp;
    write_file(temp / "index.html", "home");
    EngineLaunch launch({ "--dir", temp.path() });
    launch.before_exec = [] {
        // A read-only /dev/null on descriptor 1 makes writing the announcement fail; 126 reports a
        // setup failure in the child.
        int read_only = ::open("/dev/null", O_RDONLY);
        if (read_only < 0 || ::dup2(read_only, STDOUT_FILENO) < 0)
            ::_exit(126);
    };
    ListeningEngine engine = launch_listening(launch);
    EXPECT_EQ(http_exchange(engine.port, "GET / HTTP/1.1\r\n\r\n"),
        http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "home"));
    // SIGTERM ends it; the empty standard error shows the failed announcement wrote no message.
    engine.child.send_signal(SIGTERM);
    Finished finished = engine.child.wait();
    EXPECT_EQ(finished.err, "");
}

} // namespace
} // namespace trelvo::engine
