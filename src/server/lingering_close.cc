/*
 * Half-closes a socket after its answer, then reads and discards incoming bytes in 16 KiB pieces
 * until the client's end of stream, an error, a quiet spell or an overall deadline.
 */
#include "server/lingering_close.h"

#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "server/socket_read.h"

namespace trelvo::server {

namespace {

constexpr std::size_t kDrainPiece = 16 * 1024;

} // namespace

void close_after_answer(Fd stream, const DrainLimits& limits)
{
    if (::shutdown(stream.get(), SHUT_WR) != 0)
        return;
    const auto end = std::chrono::steady_clock::now() + limits.time;
    auto buffer = std::make_unique_for_overwrite<char[]>(kDrainPiece);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // A client that always has bytes ready would otherwise never meet a deadline.
        if (now >= end)
            return;
        // Each wait is capped by whichever is nearer, the overall deadline or the quiet limit:
        // with a quiet limit of 5 s and 2 s left overall, it waits at most 2 s.
        auto readable = wait_readable(stream, std::min(end, now + limits.quiet));
        if (!readable || !*readable)
            return;
        auto received = receive(stream, buffer.get(), kDrainPiece);
        if (!received || *received == 0)
            return;
    }
}

} // namespace trelvo::server
