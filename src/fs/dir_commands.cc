// fs_read_dir, fs_mkdir and fs_remove: the directory structure of an app's storage.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/create_dirs.h"
#include "common/os_error.h"
#include "common/remove_tree.h"
#include "common/sys_path.h"
#include "fs/fs.h"
#include "fs/listing.h"
#include "fs/preamble.h"
#include "fs/status.h"

namespace trelvo::fs {

// Resolves the page's path inside the app's storage. A path whose status cannot be read, or that
// the lookup marks unreadable, answers "Directory not found". A non-directory answers "Not a
// directory". Failures from read_listing pass through unchanged, and a listing that succeeds is
// sorted before it is returned.
Result<std::vector<FsDirEntry>> fs_read_dir(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path)
{
    auto resolution = storage_lookup_preamble(app, app_id, path);
    if (!resolution)
        return resolution.error();
    // Points into resolution, which lives until the function returns.
    const std::string* resolved = &resolution->path;
    // The messages carry the path as the page gave it, never the resolved one.
    auto status = resolution->unreadable ? std::nullopt : status_of(*resolved);
    if (!status)
        return Error("Directory not found: " + path);
    if (!S_ISDIR(status->st_mode))
        return Error("Not a directory: " + path);
    auto entries = read_listing(*resolved);
    if (!entries)
        return entries.error();
    // Sorting here makes the order independent of the order read_listing returns entries in.
    sort_listing(*entries);
    return entries;
}

// Uses storage_preamble, which gives no unreadable flag, so lookup failures come back as errors.
// The recursive branch hands everything to create_dir_all, which accepts an existing directory.
// The plain branch makes one level, so an existing path fails with EEXIST.
Result<void> fs_mkdir(const appdata::AppHandle& app, const std::string& app_id, const std::string& path, bool recursive)
{
    auto resolved = storage_preamble(app, app_id, path);
    if (!resolved)
        return resolved.error();
    if (recursive)
        return create_dir_all(*resolved);
    auto c = c_path(*resolved);
    // c_path refuses a path holding a NUL byte, which ::mkdir could not receive.
    if (!c)
        return c.error();
    if (::mkdir(*c, 0777) != 0)
        return os_error(errno);
    return {};
}

// Treats an unreadable path or a missing status as nothing to remove and succeeds. Because the
// path is already resolved, a link inside the storage leads to its target being removed, not the
// link itself.
Result<void> fs_remove(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path, bool recursive)
{
    auto resolution = storage_lookup_preamble(app, app_id, path);
    if (!resolution)
        return resolution.error();
    if (resolution->unreadable)
        return {};
    const std::string* resolved = &resolution->path;
    // Nothing readable there (a dangling link included) is nothing to remove.
    auto status = status_of(*resolved);
    if (!status)
        return {};
    if (S_ISDIR(status->st_mode)) {
        if (recursive)
            return remove_tree(*resolved);
        // rmdir removes only an empty directory, so a non-empty one fails with ENOTEMPTY unless
        // recursive was asked.
        if (::rmdir(resolved->c_str()) != 0)
            return os_error(errno);
        return {};
    }
    // Files, pipes and other non-directories are unlinked whatever recursive says.
    if (::unlink(resolved->c_str()) != 0)
        return os_error(errno);
    return {};
}

} // namespace trelvo::fs
