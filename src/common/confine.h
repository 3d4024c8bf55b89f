// Confines a path that need not exist to a directory once every link is followed:
// the one rule by which the storage commands and the shell's file-system plugin keep
// a path, or a link on its way, from leading out of their root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/path_within.h"
#include "common/result.h"

namespace trelvo {

struct ConfinedPath {
    // The real path of the path when it exists; else the real path of its deepest
    // existing ancestor joined with the rest of the path as given.
    std::string real;
    bool exists;
};

// Whether `path` stays inside `real_root` (a real path) once links are followed. A
// path that exists is judged by its real path; a missing one by its real form: the
// real path of its deepest ancestor that exists, looked for from `path` up to `base`
// (`base` included), joined with the rest, so that a link on the way cannot lead a
// new entry outside. When nothing from `path` up to `base` exists, the path is taken
// as it stands.
//
// Only "does not exist" counts as missing: ENOENT (a dangling link included) and
// ENOTDIR (a file where a directory should be). Any other failure to resolve the
// path or an ancestor (a real form longer than PATH_MAX, a link loop, an ancestor
// that cannot be searched) says nothing about where the path leads, so it is the
// answer: the system's error text. So is a path holding a NUL byte (the NUL-byte
// message). Absent when the path leads outside, and when a ".." follows a name that
// does not exist, since where it climbs to cannot be told.
Result<std::optional<ConfinedPath>> confine(RootPath real_root, const std::string& path, std::string_view base);

} // namespace trelvo
