// Sends a stretch of an open file to a connection through one buffer of bounded size,
// so that memory does not grow with the file. (sendfile would save a copy, but it
// raises the broken-pipe signal when the client has gone, which a send with
// MSG_NOSIGNAL does not.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::server {

inline constexpr std::size_t kSendBufferSize = 64 * 1024;

// Sends the `count` bytes of `file` from `offset` on. A file that ends before them
// (it shrank while it was sent) is an error: nothing is made up for the bytes that
// are missing, and the caller closes the connection, so the client sees the answer
// end short of its length at once. Never raises the broken-pipe signal: a peer that
// went away is the error returned.
Result<void> send_file(const Fd& stream, const Fd& file, uint64_t offset, uint64_t count);

} // namespace trelvo::server
