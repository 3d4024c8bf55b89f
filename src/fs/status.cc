/*
 * Converts a system status into an FsStat, with the modification time in whole milliseconds. Also
 * reads a path's status with links followed; any failure gives an absent result.
 */
#include "fs/status.h"

#include <limits>

#include "common/sys_path.h"

namespace trelvo::fs {

std::optional<uint64_t> mtime_millis(const struct timespec& time)
{
    // One second below max/1000, because max ends in 615 and adding up to 999 milliseconds to
    // max/1000*1000 would overflow.
    constexpr uint64_t kMaxSeconds = std::numeric_limits<uint64_t>::max() / 1000 - 1;
    if (time.tv_nsec < 0 || time.tv_nsec > 999'999'999 || time.tv_sec < 0)
        return std::nullopt;
    auto seconds = static_cast<uint64_t>(time.tv_sec);
    if (seconds > kMaxSeconds)
        return std::nullopt;
    // For example, 1700000000 s and 123456789 ns give 1700000000123.
    return seconds * 1000 + static_cast<uint64_t>(time.tv_nsec) / 1'000'000;
}

FsStat stat_record(const struct stat& info)
{
    return FsStat {
        .is_directory = S_ISDIR(info.st_mode),
        .is_file = S_ISREG(info.st_mode),
        .size = static_cast<uint64_t>(info.st_size),
        .mtime = mtime_millis(info.st_mtim),
    };
}

std::optional<struct stat> status_of(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return std::nullopt;
    struct stat info { };
    if (::stat(*c, &info) != 0)
        return std::nullopt;
    return info;
}

} // namespace trelvo::fs
