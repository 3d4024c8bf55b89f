// What an entry's stored name means on disk: a relative path that stays inside the
// extraction root, or nothing; and whether the entry is a directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trelvo::zip {

// The stored name unchanged when it holds no NUL, is not absolute and never climbs
// above the root ("." and ".." that stay inside are kept for the file system).
std::optional<std::string> safe_relative_path(std::string_view stored_name);

// A name ending with "/" or "\" names a directory.
bool names_directory(std::string_view stored_name);

} // namespace trelvo::zip
