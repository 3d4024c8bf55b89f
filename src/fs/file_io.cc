#include "fs/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/fd.h"
#include "common/os_error.h"
#include "common/regular_file.h"
#include "common/sys_path.h"

namespace trelvo::fs {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// read(2) again after an interruption.
ssize_t read_some(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

Result<std::vector<uint8_t>> read_all(int fd)
{
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        expected = static_cast<std::size_t>(info.st_size);
    // Sized for the file as it stands: a file read whole needs no more memory than itself.
    std::vector<uint8_t> bytes(expected);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // A small read past the expected size finds the end, or a file that grew.
            uint8_t probe[4096];
            ssize_t got = read_some(fd, probe, sizeof probe);
            if (got < 0)
                return os_error(errno);
            if (got == 0)
                break;
            bytes.resize(std::max(bytes.size() * 2, filled + kReadChunk));
            std::memcpy(bytes.data() + filled, probe, static_cast<std::size_t>(got));
            filled += static_cast<std::size_t>(got);
            continue;
        }
        ssize_t got = read_some(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return os_error(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace

Result<std::vector<uint8_t>> read_whole_file(const std::string& path)
{
    auto file = open_regular_file(path);
    if (!file)
        return file.error();
    try {
        return read_all(file->get());
    } catch (const std::bad_alloc&) {
        return os_error(ENOMEM);
    }
}

Result<void> write_whole_file(const std::string& path, std::string_view bytes)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    Fd fd(::open(*c, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd)
        return os_error(errno);
    while (!bytes.empty()) {
        ssize_t written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // A failed close can be the first word of a failed write (a full disk over NFS).
    // EINTR from close still closed the descriptor and lost nothing.
    if (::close(fd.release()) != 0 && errno != EINTR)
        return os_error(errno);
    return {};
}

} // namespace trelvo::fs
