// A raw HTTP client for tests: plain TCP to 127.0.0.1, bytes in and bytes out, so
// that answers can be compared byte for byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fd.h"

namespace trelvo::server::testing {

// A port that was free a moment ago: bound to 127.0.0.1 port 0, read back, closed.
uint16_t free_port();

// A connection to 127.0.0.1 at `port` (IPv4 or the IPv6 loopback), with a receive
// time-out so that a silent server fails the test instead of hanging it; an invalid
// Fd when the connection is refused. A `receive_buffer` other than 0 is set before
// connecting, for a client that takes the answer in slowly.
Fd connect_loopback(uint16_t port, int receive_buffer = 0);
Fd connect_ipv6_loopback(uint16_t port);

// Two connected ends of a local stream socket, for a server function and its client.
struct SocketPair {
    Fd server;
    Fd client;
};
SocketPair socket_pair();

void send_all(const Fd& connection, std::string_view bytes);
// Everything the peer sends until it closes (or the time-out ends the wait).
std::string read_to_end(const Fd& connection);
// Everything the peer sent and how its stream ended: `error` is 0 for a normal end of
// stream, otherwise the errno of the read that failed (ECONNRESET for a reset,
// EAGAIN when the time-out ended the wait).
struct Received {
    std::string bytes;
    int error = 0;
};
// Reads until the peer's end of stream in reads of at most `piece` bytes, pausing
// `pause` before each read: a slow reader, when the pause is not zero.
Received read_until_closed(const Fd& connection, std::chrono::milliseconds pause = {}, std::size_t piece = 65536);
// What the peer sends until at least `count` bytes have come, or it closes, or the
// time-out ends the wait.
std::string read_at_least(const Fd& connection, std::size_t count);

// Connects, sends `request`, and answers everything the server sent before closing.
std::string http_exchange(uint16_t port, std::string_view request);

// The bytes of a complete answer, written out independently of the server's code.
std::string http_answer(
    std::string_view status_line, std::string_view content_type, std::string_view body, bool head_only = false);

} // namespace trelvo::server::testing
