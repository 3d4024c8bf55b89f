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
    const auto started = std::chrono::steady_clock::now();
    auto buffer = std::make_unique_for_overwrite<char[]>(kDrainPiece);
    std::size_t dropped = 0;
    while (dropped < limits.bytes) {
        auto deadline = std::min(started + limits.time, std::chrono::steady_clock::now() + limits.quiet);
        auto readable = wait_readable(stream, deadline);
        if (!readable || !*readable)
            return;
        auto received = receive(stream, buffer.get(), kDrainPiece);
        if (!received || *received == 0)
            return;
        dropped += *received;
    }
}

} // namespace trelvo::server
