#include "server/served_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/fd.h"
#include "common/regular_file.h"

namespace trelvo::server {

namespace {

ssize_t read_retrying(int fd, char* into, std::size_t size)
{
    ssize_t count;
    do {
        count = ::read(fd, into, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

// A file that reports no size read to its end, the allocation growing as it fills,
// up to kUnsizedFileLimit.
std::optional<Body> read_unsized(const Fd& file)
{
    std::size_t capacity = 4096;
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            if (capacity == kUnsizedFileLimit) {
                char probe;
                if (read_retrying(file.get(), &probe, 1) != 0)
                    return std::nullopt;
                return Body::owned(std::move(bytes), size);
            }
            std::size_t grown = std::min(capacity * 2, kUnsizedFileLimit);
            auto larger = std::make_unique_for_overwrite<char[]>(grown);
            std::copy(bytes.get(), bytes.get() + size, larger.get());
            bytes = std::move(larger);
            capacity = grown;
        }
        ssize_t count = read_retrying(file.get(), bytes.get() + size, capacity - size);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return Body::owned(std::move(bytes), size);
        size += static_cast<std::size_t>(count);
    }
}

} // namespace

std::optional<Body> open_served_file(const std::string& path)
{
    // A named pipe would block the open until a writer came, and a device may never
    // end: only regular files are served, and the open never waits.
    auto opened = open_regular_file(path);
    if (!opened)
        return std::nullopt;
    Fd file = std::move(*opened);
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return std::nullopt;
    if (status.st_size <= 0)
        return read_unsized(file);
    auto length = static_cast<uint64_t>(status.st_size);
    // One allocation of the size the file reports, up to the first part's; no read
    // looks for an end that the size already tells. A file that grows meanwhile is
    // answered with the length it had.
    auto first_size = static_cast<std::size_t>(std::min<uint64_t>(length, kFirstPartSize));
    auto first = std::make_unique_for_overwrite<char[]>(first_size);
    std::size_t filled = 0;
    while (filled < first_size) {
        ssize_t count = read_retrying(file.get(), first.get() + filled, first_size - filled);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    // A file that ended within its first part (it shrank, or it reports more than it
    // holds, as /sys files do) is answered with what was read.
    if (filled < first_size || filled == length)
        return Body::owned(std::move(first), filled);
    return Body::streamed(std::move(first), filled, std::move(file), length);
}

} // namespace trelvo::server
