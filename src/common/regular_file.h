// Opening a file that is to be read as data. Opening a named pipe blocks until a
// writer comes and a device may be read without end, so only regular files are
// opened for reading, and the open itself never waits.
#pragma once

#include <string>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo {

// Opens `path` read-only without blocking and keeps it only if it is a regular file.
// A directory fails with the system's EISDIR text, any other kind of file (pipe,
// socket, device) with its EINVAL text; other failures carry the open's own error.
Result<Fd> open_regular_file(const std::string& path);

// The same check for a descriptor already open: true for a regular file.
Result<bool> is_regular_file(int fd);

} // namespace trelvo
