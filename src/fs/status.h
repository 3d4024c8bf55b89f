// The FsStat of a path from the system's status of it, and the modification time
// in whole milliseconds since the Unix epoch.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "fs/records.h"

namespace trelvo::fs {

// Milliseconds since the epoch, the part below one millisecond dropped; absent for a
// nanosecond part outside 0..999999999, a time before the epoch, or one too far
// ahead for 64 bits of milliseconds.
std::optional<uint64_t> mtime_millis(const struct timespec& time);

FsStat stat_record(const struct stat& info);

// The status of `path` with symbolic links followed; absent when it cannot be read.
std::optional<struct stat> status_of(const std::string& path);

} // namespace trelvo::fs
