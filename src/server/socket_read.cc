/*
 * Thin wrappers over recv, poll and FIONREAD for the connection code. Each call is retried after
 * EINTR, and any other failure becomes an os_error.
 */
#include "server/socket_read.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

#include "common/os_error.h"

namespace trelvo::server {

Result<std::size_t> receive(const Fd& stream, char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t received = ::recv(stream.get(), buffer, size, 0);
        if (received >= 0)
            return static_cast<std::size_t>(received);
        if (errno != EINTR)
            return os_error(errno);
    }
}

Result<bool> wait_readable(const Fd& stream, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Rounded up so that poll does not wake just short of the deadline. For example, 0.4 ms
        // left becomes 1 ms, not 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A passed deadline gives a negative count, clamped to 0, so poll checks once without
        // waiting. A very distant deadline is capped at INT_MAX.
        int timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
        pollfd entry { stream.get(), POLLIN, 0 };
        int ready = ::poll(&entry, 1, timeout);
        if (ready >= 0)
            return ready > 0;
        if (errno != EINTR)
            return os_error(errno);
    }
}

bool has_unread_bytes(const Fd& stream)
{
    int unread = 0;
    // A failed ioctl counts as no unread bytes.
    return ::ioctl(stream.get(), FIONREAD, &unread) == 0 && unread > 0;
}

} // namespace trelvo::server
