#include "server/lingering_close.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <thread>

#include "server/testing/raw_http.h"

namespace trelvo::server {
namespace {

using namespace std::chrono_literals;
using namespace trelvo::server::testing;

constexpr DrainLimits kNoLimit { .quiet = 1h, .time = 1h };

// Runs close_after_answer on the server's end; true when it returned within 20 s.
// Otherwise the client's end is closed, which ends it.
bool closes_by_itself(SocketPair& pair, const DrainLimits& limits)
{
    auto closing = std::async(std::launch::async, [&] { close_after_answer(std::move(pair.server), limits); });
    if (closing.wait_for(20s) == std::future_status::ready)
        return true;
    pair.client.reset();
    closing.wait();
    return false;
}

// Sends until a send fails (the server closed) or `stop` is set, pausing `pause`
// between sends of `piece` bytes.
void send_until_refused(const Fd& client, std::size_t piece, std::chrono::milliseconds pause, std::atomic<bool>& stop)
{
    const std::string bytes(piece, 'b');
    while (!stop) {
        if (::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0 && errno != EINTR)
            return;
        std::this_thread::sleep_for(pause);
    }
}

TEST(CloseAfterAnswer, TheClientSeesTheEndOfTheAnswerAndWhatItSendsThenIsDropped)
{
    SocketPair pair = socket_pair();
    send_all(pair.server, "answer");
    send_all(pair.client, "GET / HTTP/1.1\r\n\r\nunread body");
    auto closing = std::async(std::launch::async, [&] { close_after_answer(std::move(pair.server), kNoLimit); });
    Received received = read_until_closed(pair.client);
    EXPECT_EQ(received.bytes, "answer");
    EXPECT_EQ(received.error, 0);
    send_all(pair.client, "more");
    EXPECT_EQ(closing.wait_for(200ms), std::future_status::timeout) << "closed before the client's end of stream";
    ::shutdown(pair.client.get(), SHUT_WR);
    EXPECT_EQ(closing.wait_for(20s), std::future_status::ready);
}

TEST(CloseAfterAnswer, AQuietClientIsLeftAfterTheQuietTime)
{
    SocketPair pair = socket_pair();
    EXPECT_TRUE(closes_by_itself(pair, { .quiet = 200ms, .time = 1h }));
    EXPECT_EQ(read_until_closed(pair.client).error, 0);
}

// Its bytes are always ready to be read: the drain's time still ends it.
TEST(CloseAfterAnswer, AClientThatKeepsSendingFastIsLeftAfterTheDrainsTime)
{
    SocketPair pair = socket_pair();
    std::atomic<bool> stop = false;
    std::thread sender([&] { send_until_refused(pair.client, 4096, 0ms, stop); });
    EXPECT_TRUE(closes_by_itself(pair, { .quiet = 1h, .time = 300ms }));
    stop = true;
    sender.join();
}

TEST(CloseAfterAnswer, AClientThatKeepsSendingSlowlyIsLeftAfterTheDrainsTime)
{
    SocketPair pair = socket_pair();
    std::atomic<bool> stop = false;
    std::thread sender([&] { send_until_refused(pair.client, 1, 20ms, stop); });
    EXPECT_TRUE(closes_by_itself(pair, { .quiet = 1h, .time = 300ms }));
    stop = true;
    sender.join();
}

} // namespace
} // namespace trelvo::server
