/*
 * Tests start and accept_loop over real loopback TCP: the answer right after start, the Host rule,
 * IPv4-only listening, connections that do not hold each other up, close-on-exec sockets, the
 * fatal start failures, and large or shrinking files. Tests that only need a running server share
 * one, started in SetUpTestSuite, because a started server cannot be stopped. Tests that change
 * process limits, drop the user id or expect the process to end run start inside a forked Child.
 * That keeps the runner's own limits, and the runner survives _exit(101). Such children report
 * through their exit status and standard error.
 */
#include "server/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "server/testing/host_cases.h"
#include "server/testing/large_files.h"
#include "server/testing/raw_http.h"
#include "server/testing/served_tree.h"
#include "testing/child_process.h"

namespace trelvo::server {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;

// The exact bytes the server sends for kGetAppIndex, built by the same helper that the other
// answers in this file use.
const std::string kAppIndex = http_answer("HTTP/1.1 200 OK", "text/html; charset=utf-8", "<p>app</p>");
const std::string kGetAppIndex = "GET /app/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// One server for the tests that only need it running: the server has no stop.
class Server : public ::testing::Test {
protected:
    // Runs once for the whole suite. The server's threads keep running after TearDownTestSuite, so
    // each test that uses s_port relies on this single listener.
    static void SetUpTestSuite()
    {
        // The tree lives on the heap because the fixture's members are static. It is freed only
        // after every test of the suite has run.
        s_tree = new ServedTree;
        s_port = start(s_tree->root());
    }
    static void TearDownTestSuite()
    {
        delete s_tree;
        s_tree = nullptr;
    }
    static ServedTree* s_tree;
    static uint16_t s_port;
};

ServedTree* Server::s_tree = nullptr;
uint16_t Server::s_port = 0;

TEST_F(Server, AnswersOnTheChosenPortRightAfterStart)
{
    // start answers the port that the system chose, so 0 would mean that no real port came back.
    EXPECT_NE(s_port, 0);
    EXPECT_EQ(http_exchange(s_port, kGetAppIndex), kAppIndex);
}

// Takes Server as its base so that every host case talks to the one suite-wide server, not a new
// one.
class ServerHosts : public Server, public ::testing::WithParamInterface<HostFieldCase> { };

TEST_P(ServerHosts, AnswersOnlyRequestsAddressedToThisMachine)
{
    EXPECT_EQ(http_exchange(s_port, app_index_request(GetParam().fields)), app_index_answer(GetParam().answered));
}

// Names each instance after its case, so that a failing host shows up by name rather than by
// index.
INSTANTIATE_TEST_SUITE_P(Cases, ServerHosts, ::testing::ValuesIn(host_field_cases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Server, IsNotReachableOverTheIpv6Loopback)
{
    EXPECT_FALSE(connect_ipv6_loopback(s_port).valid());
}

TEST_F(Server, AConnectionThatSendsNothingDoesNotDelayAnother)
{
    // Kept open without sending anything during the exchange below. That exchange succeeds only if
    // a connection that is still waiting does not hold up the accept loop.
    Fd silent = connect_loopback(s_port);
    ASSERT_TRUE(silent.valid());
    EXPECT_EQ(http_exchange(s_port, kGetAppIndex), kAppIndex);
}

TEST_F(Server, ClientsThatCloseAtOnceOrResetDoNotStopIt)
{
    // A connection that is made and closed at once, with nothing sent.
    connect_loopback(s_port).reset();
    Fd resetting = connect_loopback(s_port);
    // SO_LINGER on with a zero time makes close send a reset instead of an orderly end, so the
    // server's thread sees a reset connection.
    linger abort_on_close { 1, 0 };
    ASSERT_EQ(::setsockopt(resetting.get(), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close), 0);
    resetting.reset();
    EXPECT_EQ(http_exchange(s_port, kGetAppIndex), kAppIndex);
}

TEST_F(Server, ItsSocketsAreCloseOnExec)
{
    // The listener (and any connection) would show among the descriptors of a program
    // that a child of this process runs.
    Fd connection = connect_loopback(s_port);
    ASSERT_TRUE(connection.valid());
    // The shell lists the targets of its own descriptors. A socket inherited through exec would
    // show up as "socket:[…]", so none may appear while the listener and a connection are both
    // open.
    auto child = start_program({ "/bin/sh", { "sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done" } });
    Finished finished = child.wait();
    EXPECT_EQ(finished.out.find("socket:"), std::string::npos) << finished.out;
}

TEST(ServerStart, ServesARootReachedThroughASymbolicLink)
{
    ServedTree tree;
    // The root is reached through a symbolic link named "link" beside it. start canonicalises that
    // path before serving files below it.
    ASSERT_EQ(::symlink(tree.root().c_str(), (tree.directory() / "link").c_str()), 0);
    uint16_t port = start(tree.directory() / "link");
    EXPECT_EQ(http_exchange(port, kGetAppIndex), kAppIndex);
}

TEST(ServerStart, AMissingRootStillListensAndAnswersNotFound)
{
    ScopedTempDir directory;
    // Canonicalising a missing path fails, so the path is kept as given. The listener still comes
    // up and every request resolves to 404.
    uint16_t port = start(directory / "missing");
    EXPECT_EQ(http_exchange(port, "GET / HTTP/1.1\r\n\r\n"),
        http_answer("HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found"));
}

TEST(ServerStart, FailingToBindEndsTheProgramWithStatus101)
{
    ScopedTempDir directory;
    auto child = Child::start({}, [&] {
        // With only descriptors 0 to 2 allowed, no socket can be created.
        rlimit limit { 3, 3 };
        ::setrlimit(RLIMIT_NOFILE, &limit);
        // With descriptors 0 to 2 taken, the socket call fails and start ends the child with
        // status 101. The _exit(0) after it would show up as status 0 if start ever returned.
        start(directory.path());
        ::_exit(0);
    });
    Finished finished = child.wait();
    EXPECT_EQ(finished.exit_status, 101);
    EXPECT_EQ(finished.err, "failed to bind local server: Too many open files (os error 24)\n");
    EXPECT_EQ(finished.out, "");
}

TEST(ServerStart, ARefusedAcceptThreadEndsTheProgramWithStatus101)
{
    ScopedTempDir directory;
    auto child = Child::start({}, [&] {
        // The user is dropped first, because a privileged process is not held to RLIMIT_NPROC and
        // its thread would still be created.
        become_unprivileged_user();
        // Zero processes allowed makes creating the accept loop's thread fail with EAGAIN, which
        // start turns into status 101.
        rlimit no_threads { 0, 0 };
        ::setrlimit(RLIMIT_NPROC, &no_threads);
        start(directory.path());
        ::_exit(0);
    });
    Finished finished = child.wait();
    EXPECT_EQ(finished.exit_status, 101);
    EXPECT_EQ(finished.err, "failed to spawn thread: Resource temporarily unavailable (os error 11)\n");
}

TEST(ServerStart, AConnectionWhoseThreadIsRefusedIsClosedAndTheServerGoesOn)
{
    ServedTree tree;
    // The directory above the root is opened to every user, so that user 65534 can reach the
    // served files once the child has dropped to it.
    ASSERT_EQ(::chmod(tree.directory().path().c_str(), 0755), 0);
    auto child = Child::start({}, [&] {
        become_unprivileged_user();
        uint16_t port = start(tree.root());
        // The current limits are saved so they can be restored. Only the soft limit drops to 0,
        // because an unprivileged process cannot raise its hard limit again later.
        rlimit threads;
        ::getrlimit(RLIMIT_NPROC, &threads);
        rlimit no_threads { 0, threads.rlim_max };
        ::setrlimit(RLIMIT_NPROC, &no_threads);
        // The accept loop's thread already exists, so only the per-connection thread is refused.
        // The connection must close with nothing sent, so the answer is empty.
        std::string refused = http_exchange(port, kGetAppIndex);
        ::setrlimit(RLIMIT_NPROC, &threads);
        std::string served = http_exchange(port, kGetAppIndex);
        // Exit status 1 carries both answers on standard error for the parent's failure message.
        if (!refused.empty() || served != kAppIndex) {
            ::fprintf(stderr, "refused: [%s] served: [%s]\n", refused.c_str(), served.c_str());
            ::_exit(1);
        }
        ::_exit(0);
    });
    Finished finished = child.wait();
    EXPECT_EQ(finished.exit_status, 0) << finished.err;
}

// Processor time (user and system) that the calling process has used so far.
std::chrono::microseconds processor_time()
{
    // getrusage fills the times of every thread of the process, the server's included.
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto micros
        = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    // For example, 0.2 s of user time plus 0.05 s of system time gives 250000 µs.
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

TEST(ServerStart, WhileDescriptorsRunOutTheAcceptLoopPausesAndThenServesAgain)
{
    ServedTree tree;
    auto child = Child::start({}, [&] {
        uint16_t port = start(tree.root());
        // A connection served first also spares the sanitizers' type check, in their
        // builds, a pipe it could not make while no descriptor is left.
        if (http_exchange(port, kGetAppIndex) != kAppIndex)
            ::_exit(3);
        // The client's socket is made first; then no descriptor is left, so every
        // accept fails with EMFILE until the limit is raised again.
        Fd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        // dup answers the lowest free descriptor. Every descriptor below it is in use, so a soft
        // limit equal to that number leaves none free. For example, with 0 to 6 in use, dup gives
        // 7 and a limit of 7 allows only 0 to 6.
        int lowest_free = ::dup(0);
        ::close(lowest_free);
        rlimit saved;
        ::getrlimit(RLIMIT_NOFILE, &saved);
        // The hard limit is kept so that the saved soft limit can be set again later.
        rlimit exhausted { static_cast<rlim_t>(lowest_free), saved.rlim_max };
        ::setrlimit(RLIMIT_NOFILE, &exhausted);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes the connection into the backlog without the server's accept. The
        // server's accept then keeps failing with EMFILE while the limit holds.
        if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        // An accept loop without a pause spins on a whole core meanwhile.
        auto before = processor_time();
        ::sleep(1);
        // Processor time used by the whole process during one second of sleep. Only the accept
        // loop can use it, so more than 250 ms means it retried without pausing.
        auto used = processor_time() - before;
        ::setrlimit(RLIMIT_NOFILE, &saved);
        // With descriptors back, the accept loop must take the waiting connection and then serve
        // this new exchange.
        std::string served = http_exchange(port, kGetAppIndex);
        if (used > std::chrono::milliseconds(250) || served != kAppIndex) {
            ::fprintf(stderr, "processor time in 1 s: %lld us; served: [%s]\n", static_cast<long long>(used.count()),
                served.c_str());
            ::_exit(1);
        }
        ::_exit(0);
    });
    Finished finished = child.wait();
    EXPECT_EQ(finished.exit_status, 0) << finished.err;
}

TEST(ServerStart, AFileLargerThanOneBufferIsSentWholeAndExact)
{
    // Five mebibytes plus an odd remainder, so that the last piece is neither a whole buffer nor a
    // whole period of the pattern.
    constexpr uint64_t kSize = 5 * kMebibyte + 12345;
    ScopedTempDir directory;
    write_pattern_file(directory / "big.bin", kSize);
    uint16_t port = start(directory.path());
    check_pattern_file_is_sent_whole(port, "/big.bin", kSize);
}

TEST(ServerStart, AFileThatShrinksWhileSentEndsTheAnswerEarly)
{
    ScopedTempDir directory;
    // A file large enough that the socket buffers cannot hold it all before the test truncates it.
    write_pattern_file(directory / "big.bin", 32 * kMebibyte);
    uint16_t port = start(directory.path());
    check_shrinking_file_ends_early(port, "/big.bin", directory / "big.bin", 32 * kMebibyte);
}

TEST(ServerStart, LargeFilesAreStreamedWithinAnAddressSpaceLimit)
{
    constexpr uint64_t kTwoGibibytes = 2048 * kMebibyte;
    ScopedTempDir directory;
    make_sparse_file(directory / "huge.bin", kTwoGibibytes);
    auto child = Child::start({}, [&] {
    // Room for the server's threads, far less than one file. The sanitizers
    // reserve far more address space than that for themselves, so their builds
    // run without it.
#ifndef __SANITIZE_ADDRESS__
        // The address space the child holds now, from its VmSize line.
        std::ifstream status("/proc/self/status");
        std::string word;
        uint64_t in_use = 0;
        // Skips words up to the VmSize label. The number after it is the size in kibibytes.
        while (status >> word && word != "VmSize:") { }
        status >> in_use;
        // For example, a VmSize of 300000 kB gives 307200000 bytes plus 512 MiB. That is room for
        // the server's threads but far below the 2 GiB file, so loading the whole file would fail.
        uint64_t allowed = in_use * 1024 + 512 * kMebibyte;
        rlimit limit { allowed, allowed };
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        // The port goes to standard output for read_line in the parent. The child then waits until
        // it is killed, so that its server keeps serving.
        std::string line = std::to_string(start(directory.path())) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ::_exit(1);
        for (;;)
            ::pause();
    });
    auto port = child.read_line();
    ASSERT_TRUE(port);
    check_sparse_file_is_streamed(static_cast<uint16_t>(std::stoi(*port)), "/huge.bin", kTwoGibibytes);
    // The server never ends by itself, so the child is killed. Empty standard error shows that
    // nothing reported a failure while the file streamed.
    child.send_signal(SIGKILL);
    EXPECT_EQ(child.wait().err, "");
}

} // namespace
} // namespace trelvo::server
