// The records that storage commands answer with, and their JSON forms (keys in
// declaration order, compact).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::fs {

// The status of one stored path, symbolic links followed.
struct FsStat {
    bool is_directory { false };
    bool is_file { false };
    uint64_t size { 0 };
    // Whole milliseconds since the Unix epoch; absent before the epoch or when invalid.
    std::optional<uint64_t> mtime;
    bool operator==(const FsStat&) const = default;
};

// One entry of a listed directory. Symbolic links count as neither file nor
// directory: the kind is the entry's own.
struct FsDirEntry {
    std::string name;
    bool is_directory { false };
    bool is_file { false };
    bool operator==(const FsDirEntry&) const = default;
};

// {"is_directory":..,"is_file":..,"size":..,"mtime":..|null}
std::string to_json(const FsStat& stat);
// {"name":..,"is_directory":..,"is_file":..}
std::string to_json(const FsDirEntry& entry);
// An array of entry objects, in the order given.
std::string to_json(const std::vector<FsDirEntry>& entries);

} // namespace trelvo::fs
