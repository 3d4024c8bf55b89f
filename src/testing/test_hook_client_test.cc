/*
 * Checks ask_test_hook against a listening socket in a temporary directory. One test leaves the
 * connection unanswered so that the one-second timeout passes. The other test serves the
 * connection from a thread that records the bytes asked and replies with a line followed by extra
 * bytes. The listener stays open for each test's whole body, so the client's connect succeeds even
 * when nothing accepts it.
 */
#include "testing/test_hook_client.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "common/fd.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::testing {
namespace {

// A listening Unix socket at `path` whose connections are taken and kept but never
// answered, as a hook whose page went away leaves them.
Fd listen_at(const std::string& path)
{
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener.get(), 4), 0);
    return listener;
}

TEST(AskTestHook, AQuestionLeftUnansweredIsAnErrorOnceTheTimeOutPasses)
{
    ScopedTempDir temp;
    Fd listener = listen_at(temp / "hook.sock");
    auto answer = ask_test_hook(temp / "hook.sock", "return 1;", std::chrono::seconds(1));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error_text(), "the test hook did not answer within 1 s");
}

TEST(AskTestHook, AnswersTheHooksLineWithoutItsLineFeed)
{
    ScopedTempDir temp;
    Fd listener = listen_at(temp / "hook.sock");
    std::string asked;
    std::thread hook([&] {
        Fd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        char buffer[256];
        ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
        asked.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        ::send(connection.get(), "{\"a\":1}\nrest", 12, MSG_NOSIGNAL);
    });
    auto answer = ask_test_hook(temp / "hook.sock", "return {a: 1};", std::chrono::seconds(10));
    // Joined before the checks, so the thread has finished writing asked before it is read.
    hook.join();
    ASSERT_TRUE(answer) << answer.error_text();
    EXPECT_EQ(*answer, "{\"a\":1}");
    EXPECT_EQ(asked, "return {a: 1};\n");
}

} // namespace
} // namespace trelvo::testing
