/*
 * Copies a stretch of a file to a stream in chunks of at most kSendBufferSize. Each chunk is read
 * at the running offset and sent whole before the next read, so memory stays at one buffer however
 * long the stretch.
 */
#include "server/send_file.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "common/os_error.h"
#include "server/send_all.h"

namespace trelvo::server {

Result<void> send_file(const Fd& stream, const Fd& file, uint64_t offset, uint64_t count)
{
    auto buffer = std::make_unique_for_overwrite<char[]>(kSendBufferSize);
    while (count > 0) {
        std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(count, kSendBufferSize));
        // pread leaves the descriptor's own offset as it was, so the stretch can start wherever
        // the caller's in-memory part ended.
        ssize_t got = ::pread(file.get(), buffer.get(), wanted, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return os_error(errno);
        }
        if (got == 0)
            return Error("failed to fill whole buffer");
        TRY(send_all(stream, std::string_view(buffer.get(), static_cast<std::size_t>(got))));
        offset += static_cast<uint64_t>(got);
        count -= static_cast<uint64_t>(got);
    }
    return {};
}

} // namespace trelvo::server
