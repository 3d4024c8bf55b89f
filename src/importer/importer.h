// The app library: turns a zip bundle into a new app directory inside the apps
// directory, and lists the imported apps in name order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "importer/app_info.h"

namespace trelvo::importer {

// Imports the bundle at `zip_path` into a new directory inside `apps_dir`. On failure
// the answer is one error text and no new directory remains. The directory is unpacked
// in the staging area beside `apps_dir` and moved in by one rename, so it appears whole
// or not at all, even when the process is killed meanwhile. Without a staging area (its
// place cannot be written, or `apps_dir` lies on another file system) the directory is
// filled where it stands instead: a kill meanwhile leaves it half made.
Result<AppInfo> import(const std::string& apps_dir, const std::string& zip_path);

// Every directory inside `apps_dir` that holds index.html, sorted by display name.
// Never fails: anything unreadable makes the list shorter.
std::vector<AppInfo> list_apps(const std::string& apps_dir);

// True when the path's extension is "zip" in any ASCII letter case.
bool has_zip_extension(std::string_view path);

} // namespace trelvo::importer
