// Refuses an archive whose entries share or overlap bytes of the file. No archiver
// writes one: read through many central records, one small local entry would be
// extracted again and again, and a tiny archive could fill a disk.
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "zip/central_directory.h"

namespace trelvo::zip {

// Each entry occupies its local header with name and extra field, its compressed data
// and its data descriptor, if any; in the order of their offsets each entry must end
// where the next one begins or before. Reads the local headers from `fd`; every
// offset lies within `file_size`.
Result<void> check_entries_apart(int fd, const std::vector<EntryRecord>& entries, std::uint64_t file_size);

} // namespace trelvo::zip
