// Confines a path that need not exist to a directory once every link is followed:
// the one rule by which the storage commands and the shell's file-system plugin keep
// a path, or a link on its way, from leading out of their root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/path_within.h"

namespace trelvo {

struct ConfinedPath {
    // The real path of the path when it exists; else the real path of its deepest
    // existing ancestor joined with the rest of the path as given.
    std::string real;
    bool exists;
};

// Whether `path` stays inside `real_root` (a real path) once links are followed. A
// path that exists is judged by its real path; a missing one (a dangling link counts
// as missing) by its real form: the real path of its deepest ancestor that exists,
// looked for from `path` up to `base` (`base` included), joined with the rest, so that
// a link on the way cannot lead a new entry outside. When nothing from `path` up to
// `base` exists, the path is taken as it stands. Absent when the path leads outside.
std::optional<ConfinedPath> confine(RootPath real_root, const std::string& path, std::string_view base);

} // namespace trelvo
