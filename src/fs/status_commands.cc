// fs_exists and fs_stat: one stored path inspected, links followed, nothing changed.
#include <errno.h>

#include "common/os_error.h"
#include "fs/fs.h"
#include "fs/preamble.h"
#include "fs/status.h"

namespace trelvo::fs {

Result<bool> fs_exists(const appdata::AppHandle& app, const std::string& app_id, const std::string& path)
{
    auto resolved = storage_lookup_preamble(app, app_id, path);
    if (!resolved)
        return resolved.error();
    return !resolved->unreadable && status_of(resolved->path).has_value();
}

Result<std::optional<FsStat>> fs_stat(const appdata::AppHandle& app, const std::string& app_id, const std::string& path)
{
    auto resolved = storage_lookup_preamble(app, app_id, path);
    if (!resolved)
        return resolved.error();
    if (resolved->unreadable || !status_of(resolved->path))
        return std::optional<FsStat>();
    // Read once more for the answer: the entry may have gone since the test.
    struct stat info { };
    if (::stat(resolved->path.c_str(), &info) != 0)
        return os_error(errno);
    return std::optional<FsStat>(stat_record(info));
}

} // namespace trelvo::fs
