/*
 * Runs the opening steps of storage commands in order. The app id is checked before any path is
 * built, then the app's data root is created, then the path is confined to that root.
 * storage_preamble turns an unreadable Resolution into a failure.
 */
#include "fs/preamble.h"

#include "common/create_dirs.h"
#include "fs/scoped_path.h"

namespace trelvo::fs {

bool is_plain_app_id(std::string_view app_id)
{
    // The view is built with length 3 so that it keeps the NUL byte in the set; a plain literal
    // would end at the NUL.
    return !app_id.empty() && app_id != "." && app_id != ".."
        && app_id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<Resolution> storage_lookup_preamble(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path)
{
    if (!is_plain_app_id(app_id))
        return Error(kEscapesMessage);
    std::string root = app_data_root(appdata::apps_dir(app), app_id);
    TRY(create_dir_all(root));
    return resolve_in_storage(root, path);
}

Result<std::string> storage_preamble(const appdata::AppHandle& app, const std::string& app_id, const std::string& path)
{
    auto resolved = storage_lookup_preamble(app, app_id, path);
    if (!resolved)
        return resolved.error();
    if (resolved->unreadable)
        return *resolved->unreadable;
    return std::move(resolved->path);
}

} // namespace trelvo::fs
