// Reading the entries of an open directory with each entry's own kind, symbolic
// links never followed: the one directory reader of listings and tree removal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/result.h"

namespace trelvo {

struct DirEntry {
    // The name as the system gives it: any bytes but "/" and NUL.
    std::string name;
    // S_IFDIR, S_IFREG, S_IFLNK, ...: the entry itself, never what a link leads to.
    mode_t kind;
};

// The entries of the directory open at `directory`, without "." and "..", in the
// order the system returns them. The first entry that cannot be read fails it all.
Result<std::vector<DirEntry>> read_dir_entries(int directory);

} // namespace trelvo
