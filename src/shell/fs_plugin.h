// The file-system plugin: nine commands on absolute paths confined to the per-user
// data directory (exists, mkdir, read_dir, read_file, read_text_file, remove, stat,
// write_file, write_text_file). Every path is checked lexically (absolute, no "." or
// ".." parts), then in its real form against the real data directory, so a symbolic
// link cannot lead out of it, and against the permission scope.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace trelvo::shell {

// Checks a path against the permission scope; both the path and the data directory
// come in their real form (links resolved, no doubled or trailing slashes).
using ScopeCheck = std::function<Result<void>(std::string_view path, std::string_view data_dir)>;

// Whether `name` ("fs.read_text_file") is one of the plugin's commands.
bool is_fs_command(std::string_view name);

// Runs `command` ("fs.read_text_file") with its JSON arguments and answers the result
// as JSON text, or an error text.
Result<std::string> run_fs_command(
    std::string_view command, std::string_view args_json, const std::string& data_dir, const ScopeCheck& scope_check);

// "/a//b/" -> "/a/b"; refuses relative paths and "." or ".." components.
Result<std::string> normalise_absolute_path(std::string_view path);

} // namespace trelvo::shell
