// Checks a call of the shell's own commands against the permission sets of the
// context: a set applies to the windows it names, and a local-only set only to pages
// of the asset scheme. File-system paths are checked against the sets' scopes.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "context/app_context.h"

namespace trelvo::shell {

// Success when some permission set that applies grants `command` ("dialog.open").
Result<void> check_shell_command(
    const context::ContextData& context, std::string_view window_label, bool asset_page, std::string_view command);

// Success when the scopes of the sets that grant `command` admit `path` (an absolute,
// normalised path) below or at `data_dir`, and none denies it.
Result<void> check_fs_scope(const context::ContextData& context, std::string_view window_label, bool asset_page,
    std::string_view command, std::string_view data_dir, std::string_view path);

} // namespace trelvo::shell
