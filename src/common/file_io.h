// Whole-file reads and writes on plain descriptors, with the system's own error
// numbers in the error texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace trelvo {

// Every byte of the file, read to its end. Only a regular file is read: a named pipe
// or a device fails at once with the system's EINVAL text, a directory with EISDIR.
Result<std::vector<uint8_t>> read_whole_file(const std::string& path);

// Replaces the file with one that holds `bytes`: the new file is written and
// flushed beside it and renamed over it, so that readers never see it empty or in
// part and a failed write leaves the old content whole and no other file. The new
// file is made unnamed (O_TMPFILE) and named only for the rename where the file system
// allows, else under a hidden random name that a failure removes. A new file
// gets mode 0666 less the umask; an existing one keeps its mode, and its owner where
// the process may set it. A file the process may not write is refused (EACCES), as
// are a directory (EISDIR), a named pipe or a device (EINVAL), and a symbolic link at
// `path` itself (ELOOP): the storage resolves links before it gets here, so a link
// still there leads nowhere yet.
Result<void> write_whole_file(const std::string& path, std::string_view bytes);

} // namespace trelvo
