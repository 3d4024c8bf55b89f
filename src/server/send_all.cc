/*
 * Repeats sendmsg over the pieces still left, dropping each piece that went out whole and moving
 * the start of a partly sent one forward, until nothing remains.
 */
#include "server/send_all.h"

#include <errno.h>
#include <sys/socket.h>

#include "common/os_error.h"

namespace trelvo::server {

Result<void> send_all(const Fd& stream, std::span<iovec> pieces)
{
    iovec* first = pieces.data();
    std::size_t count = pieces.size();
    // Empty pieces at the end would make the last send one of nothing.
    while (count > 0 && first[count - 1].iov_len == 0)
        --count;
    while (count > 0) {
        msghdr message {};
        message.msg_iov = first;
        message.msg_iovlen = count;
        ssize_t sent = ::sendmsg(stream.get(), &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        // A send of zero bytes for a nonempty remainder makes no progress, so it ends with an
        // error instead of looping.
        if (sent == 0)
            return Error("failed to write whole buffer");
        auto left = static_cast<std::size_t>(sent);
        // Pieces of 60 and 100 bytes with 70 sent: the first is dropped, 10 bytes are left over,
        // and the second then starts 10 bytes in with 90 to go.
        while (count > 0 && left >= first->iov_len) {
            left -= first->iov_len;
            ++first;
            --count;
        }
        if (count > 0) {
            first->iov_base = static_cast<char*>(first->iov_base) + left;
            first->iov_len -= left;
        }
    }
    return {};
}

} // namespace trelvo::server
