// The shell's own commands, each checked against the permission sets of the calling
// window before it runs: events, window operations, the open-file dialog and the
// file-system plugin.
#include <nlohmann/json.hpp>

#include "shell/bridge.h"
#include "shell/call_message.h"
#include "shell/face/shell_errors.h"
#include "shell/fs_plugin.h"
#include "shell/permissions.h"

namespace trelvo::shell {

namespace {

using Handler = void (*)(std::string_view name, std::unique_ptr<BridgeInvocation> call);

// Event names are checked so that a listener cannot be registered for nothing.
void listen_or_unlisten(std::string_view name, std::unique_ptr<BridgeInvocation> call)
{
    // Missing arguments parse as null, and malformed JSON yields a discarded value because
    // exceptions are off; neither is an object, so both are rejected like a missing or empty event
    // name.
    nlohmann::json args = nlohmann::json::parse(call->args_json().value_or("null"), nullptr, false);
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()
        || args["event"].get<std::string>().empty()) {
        call->reject(argument_error(name, "event", "expected a non-empty string"));
        return;
    }
    // Only the argument is checked here; on success the call resolves with null.
    call->resolve("null");
}

void minimize(std::string_view, std::unique_ptr<BridgeInvocation> call)
{
    gtk_window_iconify(call->window().window);
    call->resolve("null");
}

void maximize_toggle(std::string_view, std::unique_ptr<BridgeInvocation> call)
{
    toggle_maximize(call->window());
    call->resolve("null");
}

void close_window(std::string_view, std::unique_ptr<BridgeInvocation> call)
{
    GtkWindow* window = call->window().window;
    // Answered before closing, since closing can take the window and its web view away before a
    // later answer could reach the page.
    call->resolve("null");
    gtk_window_close(window);
}

void drag_window(std::string_view, std::unique_ptr<BridgeInvocation> call)
{
    auto started = start_dragging(call->window());
    if (started)
        call->resolve("null");
    else
        call->reject(started.error_text());
}

void dialog_open(std::string_view, std::unique_ptr<BridgeInvocation> call)
{
    // The dialog takes the call and answers it once the user chooses or cancels.
    open_file_dialog(std::move(call));
}

void fs_command(std::string_view name, std::unique_ptr<BridgeInvocation> call)
{
    ShellWindow& window = call->window();
    auto data_dir = window.app.data_dir();
    if (!data_dir) {
        call->reject("no app data directory available: " + data_dir.error_text());
        return;
    }
    // Read once, so every path checked during this command is judged against the same page.
    bool asset_page = window.shows_asset_page();
    std::string command(name);
    auto result = run_fs_command(name, call->args_json().value_or("null"), *data_dir,
        [&](std::string_view path, std::string_view real_data_dir) {
            // Called for each path the command touches, with the data directory as resolved on
            // disk, so the scope check can compare real paths.
            return check_fs_scope(
                *window.app.context.data, window.config.label, asset_page, command, real_data_dir, path);
        });
    if (result)
        call->resolve(*result);
    else
        call->reject(result.error_text());
}

struct ShellCommand {
    std::string_view name;
    Handler handler;
    // The plugin that must be registered for the command, if any.
    std::optional<Plugin> plugin;
};

// Only dialog.open needs a plugin here; the file-system commands are looked up separately below.
const ShellCommand kShellCommands[] = {
    { "event.listen", listen_or_unlisten, std::nullopt },
    { "event.unlisten", listen_or_unlisten, std::nullopt },
    { "window.start_dragging", drag_window, std::nullopt },
    { "window.minimize", minimize, std::nullopt },
    { "window.toggle_maximize", maximize_toggle, std::nullopt },
    { "window.close", close_window, std::nullopt },
    { "window.drag_region_toggle_maximize", maximize_toggle, std::nullopt },
    { "dialog.open", dialog_open, Plugin::dialog },
};

// The file-system plugin's commands are named by the plugin's own table.
std::optional<ShellCommand> find_command(std::string_view name)
{
    for (const ShellCommand& command : kShellCommands) {
        if (command.name == name)
            return command;
    }
    if (is_fs_command(name))
        return ShellCommand { name, fs_command, Plugin::fs };
    return std::nullopt;
}

} // namespace

void run_shell_command(std::string_view name, std::unique_ptr<BridgeInvocation> call)
{
    ShellWindow& window = call->window();
    // The permission check comes before the lookup, so an unknown name the window may not use gets
    // the refusal, not "not found".
    auto allowed = check_shell_command(*window.app.context.data, window.config.label, window.shows_asset_page(), name);
    if (!allowed) {
        call->reject(allowed.error_text());
        return;
    }
    std::optional<ShellCommand> command = find_command(name);
    if (!command) {
        // The name arrives without its prefix; it is put back for the error, so "foo" is reported
        // as "command shell:foo not found".
        call->reject(command_not_found_error(std::string(kShellCommandPrefix) + std::string(name)));
        return;
    }
    if (command->plugin && !window.app.has_plugin(*command->plugin)) {
        call->reject("shell command " + std::string(name) + " needs a plugin that is not registered");
        return;
    }
    // Ownership of the call passes to the handler, which answers it or hands it on.
    command->handler(name, std::move(call));
}

} // namespace trelvo::shell
