#include "common/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

namespace trelvo {
namespace {

// Connects a blocking client; an empty Fd means connect failed.
Fd connect_to(const char* address, uint16_t port)
{
    Fd stream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(stream.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return Fd();
    return stream;
}

// EXPECT_EQ records a failed getsockopt but lets the caller go on with 0.
int socket_option(const Fd& socket, int level, int name)
{
    int value = 0;
    socklen_t length = sizeof value;
    EXPECT_EQ(::getsockopt(socket.get(), level, name, &value, &length), 0);
    return value;
}

TEST(LoopbackListener, ListensOn127001AtThePortTheSystemChose)
{
    auto listener = listen_on_loopback(0);
    ASSERT_TRUE(listener) << listener.error_text();
    auto port = bound_port(*listener);
    ASSERT_TRUE(port) << port.error_text();
    ASSERT_NE(*port, 0);

    sockaddr_in address {};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener->get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_NE(socket_option(*listener, SOL_SOCKET, SO_REUSEADDR), 0);
    EXPECT_NE(socket_option(*listener, SOL_SOCKET, SO_ACCEPTCONN), 0);
    EXPECT_EQ(socket_option(*listener, SOL_SOCKET, SO_TYPE), SOCK_STREAM);
    EXPECT_NE(::fcntl(listener->get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(listener->get(), F_GETFL) & O_NONBLOCK, 0);

    Fd client = connect_to("127.0.0.1", *port);
    ASSERT_TRUE(client);
    // The client is already queued, so accept4 returns at once although the listener blocks.
    Fd accepted(::accept4(listener->get(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_TRUE(accepted);
}

TEST(LoopbackListener, ListensAtTheGivenPort)
{
    auto chosen = listen_on_loopback(0);
    ASSERT_TRUE(chosen);
    uint16_t port = *bound_port(*chosen);
    // Closing the first listener frees its port for the second listen.
    chosen->reset();
    auto listener = listen_on_loopback(port);
    ASSERT_TRUE(listener) << listener.error_text();
    EXPECT_EQ(*bound_port(*listener), port);
}

TEST(LoopbackListener, APortInUseIsTheSystemsError)
{
    auto first = listen_on_loopback(0);
    ASSERT_TRUE(first);
    auto second = listen_on_loopback(*bound_port(*first));
    ASSERT_FALSE(second);
    // The expected text holds Linux's error number for an address in use.
    EXPECT_EQ(second.error_text(), "Address already in use (os error 98)");
}

TEST(LoopbackListener, ThePortOfNoSocketIsTheSystemsError)
{
    // A default Fd holds no descriptor, so getsockname fails with a bad-descriptor error.
    auto port = bound_port(Fd());
    ASSERT_FALSE(port);
    EXPECT_EQ(port.error_text(), "Bad file descriptor (os error 9)");
}

} // namespace
} // namespace trelvo
