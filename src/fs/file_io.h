// Whole-file reads and writes on plain descriptors, with the system's own error
// numbers in the error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace trelvo::fs {

// Every byte of the file, read to its end. Only a regular file is read: a named pipe
// or a device fails at once with the system's EINVAL text, a directory with EISDIR.
Result<std::vector<uint8_t>> read_whole_file(const std::string& path);

// Creates the file (mode 0666 less the umask) or truncates it, then writes `bytes`.
// A symbolic link at `path` itself is never followed: the storage resolves links
// before it gets here, so a link still there leads nowhere yet.
Result<void> write_whole_file(const std::string& path, std::string_view bytes);

} // namespace trelvo::fs
