/*
 * Calls write(2) on a shrinking view until every byte is taken; the byte-span overload
 * reinterprets the same memory and delegates.
 */
#include "common/write_all.h"

#include <errno.h>
#include <unistd.h>

#include "common/os_error.h"

namespace trelvo {

Result<void> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        // After a short write, only the bytes taken are dropped; the rest goes on the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> write_all(int fd, std::span<const std::uint8_t> bytes)
{
    return write_all(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace trelvo
