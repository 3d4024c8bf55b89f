// The body of a served file. A file is read into memory only up to a small bound: a
// file that fits is read whole, as is one that reports no size (as /proc files do,
// whose length only reading tells); of a larger file only the first part is read
// before the answer starts, and the rest is sent from its descriptor.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "server/body.h"

namespace trelvo::server {

// Read before the head is sent, so that a file that cannot be read at all still
// answers 404, and a small file goes out with its head in one send.
inline constexpr std::size_t kFirstPartSize = 64 * 1024;

// A file that reports no size and holds more than this cannot be read whole.
inline constexpr std::size_t kUnsizedFileLimit = 1024 * 1024;

// The body for the file at `path`; absent when it is no regular file (a directory,
// a named pipe, a device, a socket) or cannot be opened or read.
// The length is the size the file reports when it is opened, unless it ends within
// the first part: then it is what was read.
std::optional<Body> open_served_file(const std::string& path);

} // namespace trelvo::server
