// How a bundle's file name becomes the app's display name and its app id.
#pragma once

#include <string>
#include <string_view>

namespace trelvo::importer {

// The stem of the bundle's file name when it is valid UTF-8, else "app".
std::string display_name(std::string_view zip_path);

// ASCII letters, digits, "-" and "_" stay; every other character becomes one "-".
// An empty result is "app".
std::string sanitize(std::string_view name);

// The id of develop mode's storage: never given to an imported app, so that an app
// and develop mode never share their files.
inline constexpr std::string_view kDevelopId = "develop";

// The first of stem, stem-2, stem-3, ... that names nothing inside `apps_dir`
// (following links; a status that cannot be read counts as free) and is not
// develop mode's id.
std::string unique_id(const std::string& apps_dir, const std::string& stem);

} // namespace trelvo::importer
