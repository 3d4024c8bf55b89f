// Where an app's storage lives and how a path from the page is confined to it:
// every storage command acts only on a path that resolve_scoped_path accepted.
#pragma once

#include <optional>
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
// so that a link cannot lead a new file or directory outside. Only a missing name counts
// as missing: a path whose real form cannot be had otherwise fails with the system's
// text. The empty path and "." give `root` itself, as it stands.
Result<std::string> resolve_scoped_path(const std::string& root, std::string_view relative);

// A path confined to the storage: the resolved path, or, for a path whose real form
// the system cannot give (a real form longer than PATH_MAX, a link loop, an ancestor
// that cannot be searched), the system's text in `unreadable`. Where such a path
// leads cannot be told, so no command acts on it: a command that reads or writes
// fails with that text, and the existence tests (fs_exists, fs_stat, fs_read_dir,
// fs_remove) count it as an entry whose status cannot be read.
struct Resolution {
    std::string path;
    std::optional<Error> unreadable;
};

// resolve_scoped_path, with a path whose real form cannot be had as a Resolution
// instead of a failure.
Result<Resolution> resolve_in_storage(const std::string& root, std::string_view relative);

// Creates the directory above `path` with every missing ancestor; an existing
// directory is success.
Result<void> ensure_parent(const std::string& path);

} // namespace trelvo::fs
