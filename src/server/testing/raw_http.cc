/*
 * Implements the raw test client over POSIX sockets: connecting to a loopback port with a
 * 20-second receive time-out, sending a whole buffer, and reading until a byte count or the peer's
 * end of stream. Failures are reported through gtest's ADD_FAILURE, and the functions return an
 * empty or invalid result so the test can go on. read_until is the one reading loop.
 * read_until_closed, read_to_end and read_at_least differ only in the byte count and the failure
 * text they pass to it.
 */
#include "server/testing/raw_http.h"

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <thread>

namespace trelvo::server::testing {

namespace {

void set_receive_timeout(const Fd& connection)
{
    // After 20 seconds without data, recv fails with EAGAIN or EWOULDBLOCK, which read_until turns
    // into a test failure.
    timeval timeout { 20, 0 };
    ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

} // namespace

uint16_t free_port()
{
    // Binding to port 0 lets the kernel choose a free port, read back with getsockname. The probe
    // is closed when it goes out of scope, so the port is only likely to stay free.
    Fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot find a free port";
        return 0;
    }
    return ntohs(address.sin_port);
}

Fd connect_loopback(uint16_t port, int receive_buffer)
{
    Fd connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // SO_RCVBUF is set before connect so the small buffer already applies to the window the
    // connection opens with.
    if (receive_buffer > 0)
        ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection gives an empty Fd, which callers test with valid() or its bool
    // conversion.
    if (::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fd();
    set_receive_timeout(connection);
    return connection;
}

Fd connect_ipv6_loopback(uint16_t port)
{
    Fd connection(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    if (::connect(connection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fd();
    set_receive_timeout(connection);
    return connection;
}

SocketPair socket_pair()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        ADD_FAILURE() << "socketpair failed: errno " << errno;
        return {};
    }
    return { Fd(ends[0]), Fd(ends[1]) };
}

void send_all(const Fd& connection, std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take only part of the buffer, so the loop drops what was sent and repeats. A
        // return of 0, or an error other than EINTR, fails the test and stops sending.
        ssize_t sent = ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            ADD_FAILURE() << "send failed: errno " << errno;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

namespace {

// Reads until `count` bytes have come or the stream ends; a time-out fails the test
// with `silence`.
Received read_until(const Fd& connection, std::size_t count, const char* silence, std::chrono::milliseconds pause = {},
    std::size_t piece = 65536)
{
    Received received;
    std::string buffer(piece, '\0');
    // read_until_closed passes std::string::npos, so only the end of stream or an error ends its
    // loop.
    while (received.bytes.size() < count) {
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
        ssize_t got = ::recv(connection.get(), buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            received.error = errno;
            // Only a time-out adds a test failure here. Other errors, such as ECONNRESET, are left
            // in `error` for the caller to check.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                ADD_FAILURE() << silence;
            break;
        }
        // recv returns 0 at the peer's normal end of stream, which leaves `error` at 0.
        if (got == 0)
            break;
        received.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return received;
}

} // namespace

std::string read_to_end(const Fd& connection)
{
    return read_until_closed(connection).bytes;
}

Received read_until_closed(const Fd& connection, std::chrono::milliseconds pause, std::size_t piece)
{
    return read_until(connection, std::string::npos, "the server kept the connection open", pause, piece);
}

std::string read_at_least(const Fd& connection, std::size_t count)
{
    return read_until(connection, count, "the server sent nothing more for too long").bytes;
}

std::string http_exchange(uint16_t port, std::string_view request)
{
    Fd connection = connect_loopback(port);
    if (!connection) {
        ADD_FAILURE() << "cannot connect to port " << port;
        return {};
    }
    send_all(connection, request);
    return read_to_end(connection);
}

// For example, "HTTP/1.1 403 Forbidden" with body "Forbidden" gives Content-Length: 9. With
// head_only the head keeps that length but the body is left off, as in an answer to HEAD.
std::string http_answer(
    std::string_view status_line, std::string_view content_type, std::string_view body, bool head_only)
{
    std::string answer = std::string(status_line) + "\r\nContent-Type: " + std::string(content_type)
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!head_only)
        answer += body;
    return answer;
}

} // namespace trelvo::server::testing
