// Reading a request's head: one first read as ever, then, while the head's blank line
// has not come, more reads until it does, the client ends its side, or the head
// passes its bound; the rest of the head has a time limit. The buffer starts at the
// first read's size and doubles while the head fills it, so that a connection whose
// head is still coming holds little.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::server {

// The first read takes at most this many bytes; the method and the path come from
// what it took.
inline constexpr std::size_t kFirstReadSize = 8192;

struct HeadLimits {
    // A head with no blank line among its first `bytes` bytes passes the bound (never
    // less than the first read).
    std::size_t bytes = 64 * 1024;
    // How long the rest of the head may take after the first read, however it comes:
    // a client that neither ends the head nor its side by then is closed unanswered.
    // Clients send their head at once; on a loaded machine a slow one still has many
    // seconds for what is left of 64 KiB.
    std::chrono::milliseconds time { 30'000 };
};

struct RequestHead {
    // Everything read, the first read's bytes first; bytes after the blank line (a
    // body, another request) may follow it.
    std::string bytes;
    std::size_t first_read_size = 0;
    // Where the head ends among `bytes`, just after its blank line; none when the
    // client ended its side before the blank line or the head passed its bound.
    std::optional<std::size_t> end;
    // No blank line among the bound's bytes: the head is longer than the bound.
    bool over_bound = false;

    std::string_view first_read() const { return std::string_view(bytes).substr(0, first_read_size); }
};

// The offset just after the blank line that ends the head among `bytes`: the first
// line feed followed by another, or by a carriage return and a line feed (the same
// empty line at which the Host check stops). Line feeds before `from` are not
// looked at.
std::optional<std::size_t> end_of_head(std::string_view bytes, std::size_t from = 0);

// Reads the head from `stream`. The first read waits as long as the client takes to
// send anything; when it takes 0 bytes, or the blank line, nothing more is read.
// A failed read is the error, and so is a rest of the head that did not come in time.
Result<RequestHead> read_request_head(const Fd& stream, const HeadLimits& limits);

// Whether the client may still be sending after `head`: the head went on past its
// bound, bytes after it (a body, another request) came with it, or it announces a
// body (a Content-Length other than 0, or any Transfer-Encoding). Not when the
// client ended its side.
bool more_may_come(const RequestHead& head);

} // namespace trelvo::server
