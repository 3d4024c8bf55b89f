/*
 * Grants shell commands and file-system paths by scanning the context's permission sets. A set
 * applies when it names the window and, if it is local-only, the page is an asset page.
 * check_shell_command succeeds on the first applying set that lists the command; check_fs_scope
 * looks only at applying sets that list the command, fails on any deny match and otherwise needs
 * at least one allow match.
 */
#include "shell/permissions.h"

#include <algorithm>

namespace trelvo::shell {

namespace {

bool contains(std::span<const std::string_view> list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool applies(const context::Capability& capability, std::string_view window_label, bool asset_page)
{
    // A local-only set is skipped for any page that is not an asset page; a set that is not
    // local-only applies to both kinds.
    return contains(capability.windows, window_label) && (asset_page || !capability.local_pages_only);
}

// "$DATA" matches the directory itself, "$DATA/**" everything below it.
bool scope_matches(std::span<const std::string_view> patterns, std::string_view data_dir, std::string_view path)
{
    bool is_dir = path == data_dir;
    // The slash test keeps siblings out: with data_dir /d/app, /d/apps starts with it but has s at
    // the boundary, so it is not below.
    bool below = path.size() > data_dir.size() && path.starts_with(data_dir) && path[data_dir.size()] == '/';
    return (is_dir && contains(patterns, "$DATA")) || (below && contains(patterns, "$DATA/**"));
}

} // namespace

Result<void> check_shell_command(
    const context::ContextData& context, std::string_view window_label, bool asset_page, std::string_view command)
{
    for (const context::Capability& capability : context.capabilities) {
        if (applies(capability, window_label, asset_page) && contains(capability.allowed_commands, command))
            return {};
    }
    return Error("shell command " + std::string(command) + " is not allowed on this page of window "
        + std::string(window_label));
}

Result<void> check_fs_scope(const context::ContextData& context, std::string_view window_label, bool asset_page,
    std::string_view command, std::string_view data_dir, std::string_view path)
{
    bool allowed = false;
    for (const context::Capability& capability : context.capabilities) {
        if (!applies(capability, window_label, asset_page) || !contains(capability.allowed_commands, command))
            continue;
        // A deny in any granting set refuses at once, whatever another set allows.
        if (scope_matches(capability.fs_deny, data_dir, path))
            return Error("path not allowed by the file-system scope: " + std::string(path));
        allowed = allowed || scope_matches(capability.fs_allow, data_dir, path);
    }
    // Sets that apply but do not grant the command lend no scope; with no allow match, the path is
    // refused with the same text as a denial.
    if (!allowed)
        return Error("path not allowed by the file-system scope: " + std::string(path));
    return {};
}

} // namespace trelvo::shell
