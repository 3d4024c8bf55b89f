// Directory listings as FsDirEntry records: the entries' own kinds (links never
// followed), names decoded with U+FFFD, sorted by their lowercased names.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "fs/records.h"

namespace trelvo::fs {

// The entries of the directory at `path`, in the order the system returns them,
// without "." and "..". Any entry that cannot be read fails the whole listing.
Result<std::vector<FsDirEntry>> read_listing(const std::string& path);

// Sorts stably by the full Unicode lowercase of the names, compared code point by
// code point; names equal in that form keep their order.
void sort_listing(std::vector<FsDirEntry>& entries);

} // namespace trelvo::fs
