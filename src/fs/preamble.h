// The steps with which every storage command begins: check the app id, find and
// create the app's storage root (reads included), and confine the path to it.
#pragma once

#include <string>
#include <string_view>

#include "appdata/app_handle.h"
#include "common/result.h"
#include "fs/scoped_path.h"

namespace trelvo::fs {

// One plain directory name: not empty, not "." or "..", no "/", "\" or NUL.
bool is_plain_app_id(std::string_view app_id);

// The resolved path of `path` inside the storage root of `app_id`, or the text with
// which the command fails. An app id that is not one plain name fails before
// anything is created; otherwise the storage root exists afterwards, whatever `path` is.
Result<std::string> storage_preamble(const appdata::AppHandle& app, const std::string& app_id, const std::string& path);

// The same for the existence tests: a path whose real form cannot be had comes back
// as a Resolution that says so (scoped_path.h), not as a failure.
Result<Resolution> storage_lookup_preamble(
    const appdata::AppHandle& app, const std::string& app_id, const std::string& path);

} // namespace trelvo::fs
