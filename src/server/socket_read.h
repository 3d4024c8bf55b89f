// Taking bytes from a connection: one receive, a wait for bytes that ends at a point
// in time, and a look at whether bytes wait unread.
#pragma once

#include <chrono>
#include <cstddef>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::server {

// One receive of at most `size` bytes into `buffer`, repeated when a signal
// interrupts it; 0 when the peer has ended its sending side.
Result<std::size_t> receive(const Fd& stream, char* buffer, std::size_t size);

// Waits until `stream` has bytes (or its end, or an error) to receive, or until
// `deadline`; answers whether it has. A deadline that has passed still checks once.
Result<bool> wait_readable(const Fd& stream, std::chrono::steady_clock::time_point deadline);

// Whether bytes have come on `stream` that no receive has taken yet; false when the
// system cannot tell.
bool has_unread_bytes(const Fd& stream);

} // namespace trelvo::server
