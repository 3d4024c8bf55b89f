// Where an app's storage lives and how a path from the page is confined to it:
// every storage command acts only on a path that resolve_scoped_path accepted.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace trelvo::fs {

inline constexpr const char* kEscapesMessage = "Path escapes the app data directory.";

// `apps_dir`/`app_id`/data. Path arithmetic only: nothing is checked or touched.
std::string app_data_root(const std::string& apps_dir, const std::string& app_id);

// Turns `relative` into a path inside `root`: white space trimmed at both ends, "\"
// read as "/", empty and "." segments skipped, ".." refused wherever it stands. An
// existing entry comes back in canonical form (links resolved) and must lie inside
// the canonical root; a missing one comes back as `root` joined with the segments,
// and then the deepest existing entry on its way must lie inside the canonical root,
// so that a link cannot lead a new file or directory outside. The empty path and "."
// give `root` itself, as it stands.
Result<std::string> resolve_scoped_path(const std::string& root, std::string_view relative);

// Creates the directory above `path` with every missing ancestor; an existing
// directory is success.
Result<void> ensure_parent(const std::string& path);

} // namespace trelvo::fs
