#include "main/dispatch.h"

#include "fs/fs.h"
#include "main/answers.h"
#include "main/app_state.h"
#include "main/arguments.h"
#include "main/shell_commands.h"
#include "shell/face/shell_errors.h"

#include <string_view>
#include <utility>

namespace trelvo::core {

namespace {

using shell::Invocation;

void answer(Invocation& call, const auto& value)
{
    call.resolve(answer_json(value));
}

// An error text rejects the call unchanged.
template<typename T>
void answer(Invocation& call, const Result<T>& result)
{
    if (result)
        answer(call, *result);
    else
        call.reject(result.error_text());
}

void answer(Invocation& call, const Result<void>& result)
{
    if (result)
        call.resolve("null");
    else
        call.reject(result.error_text());
}

// Takes the keyed arguments one by one, in order, and calls `run` with all of them.
// The first that fails rejects the call; later ones are not looked at and `run` does
// not run.
template<typename Run>
void with_arguments(Invocation&, Run&& run)
{
    run();
}

template<typename Run, typename First, typename... Rest>
void with_arguments(Invocation& call, Run&& run, const First& first, const Rest&... rest)
{
    auto value = first.take(call);
    if (!value) {
        call.reject(value.error_text());
        return;
    }
    with_arguments(
        call, [&](auto&&... later) { run(std::move(*value), std::forward<decltype(later)>(later)...); },
        rest...);
}

// The registered AppState, injected as the parameter `state`.
template<typename Run>
void with_state(Invocation& call, Run&& run)
{
    const AppState* state = call.webview().handle().states().try_get<AppState>();
    if (!state) {
        call.reject(shell::missing_state_error(call.command(), "state"));
        return;
    }
    run(*state);
}

// The application handle of the sending web view, injected as the parameter `app`.
const AppHandle& app_of(Invocation& call)
{
    return call.webview().handle();
}

constexpr TextArgument kAppId { "appId" };
constexpr TextArgument kPath { "path" };
constexpr TextArgument kTextData { "data" };
constexpr ByteArrayArgument kByteData { "data" };
constexpr BooleanArgument kRecursive { "recursive" };

// One adapter per command: each takes the command's parameters from the call, runs
// it and answers the call exactly once.
bool get_server_port_adapter(Invocation& call)
{
    with_state(call, [&](const AppState& state) { answer(call, get_server_port(state)); });
    return true;
}

bool get_develop_mode_adapter(Invocation& call)
{
    with_state(call, [&](const AppState& state) { answer(call, get_develop_mode(state)); });
    return true;
}

bool list_apps_adapter(Invocation& call)
{
    answer(call, list_apps(app_of(call)));
    return true;
}

bool import_zip_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(call, [&](std::string path) { answer(call, import_zip(app, path)); }, kPath);
    return true;
}

bool fs_read_file_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call, [&](std::string app_id, std::string path) { answer(call, fs::fs_read_file(app, app_id, path)); },
        kAppId, kPath);
    return true;
}

bool fs_read_text_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call, [&](std::string app_id, std::string path) { answer(call, fs::fs_read_text(app, app_id, path)); },
        kAppId, kPath);
    return true;
}

bool fs_write_file_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call,
        [&](std::string app_id, std::string path, std::vector<uint8_t> data) {
            answer(call, fs::fs_write_file(app, app_id, path, data));
        },
        kAppId, kPath, kByteData);
    return true;
}

bool fs_write_text_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call,
        [&](std::string app_id, std::string path, std::string data) {
            answer(call, fs::fs_write_text(app, app_id, path, data));
        },
        kAppId, kPath, kTextData);
    return true;
}

bool fs_remove_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call,
        [&](std::string app_id, std::string path, bool recursive) {
            answer(call, fs::fs_remove(app, app_id, path, recursive));
        },
        kAppId, kPath, kRecursive);
    return true;
}

bool fs_exists_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call, [&](std::string app_id, std::string path) { answer(call, fs::fs_exists(app, app_id, path)); },
        kAppId, kPath);
    return true;
}

bool fs_read_dir_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call, [&](std::string app_id, std::string path) { answer(call, fs::fs_read_dir(app, app_id, path)); },
        kAppId, kPath);
    return true;
}

bool fs_mkdir_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call,
        [&](std::string app_id, std::string path, bool recursive) {
            answer(call, fs::fs_mkdir(app, app_id, path, recursive));
        },
        kAppId, kPath, kRecursive);
    return true;
}

bool fs_stat_adapter(Invocation& call)
{
    const AppHandle& app = app_of(call);
    with_arguments(
        call, [&](std::string app_id, std::string path) { answer(call, fs::fs_stat(app, app_id, path)); },
        kAppId, kPath);
    return true;
}

struct Command {
    std::string_view name;
    bool (*adapter)(Invocation& call);
};

// Searched in this order; names are compared exactly.
constexpr Command kCommands[] = {
    { "get_server_port", get_server_port_adapter },
    { "get_develop_mode", get_develop_mode_adapter },
    { "list_apps", list_apps_adapter },
    { "import_zip", import_zip_adapter },
    { "fs_read_file", fs_read_file_adapter },
    { "fs_read_text", fs_read_text_adapter },
    { "fs_write_file", fs_write_file_adapter },
    { "fs_write_text", fs_write_text_adapter },
    { "fs_remove", fs_remove_adapter },
    { "fs_exists", fs_exists_adapter },
    { "fs_read_dir", fs_read_dir_adapter },
    { "fs_mkdir", fs_mkdir_adapter },
    { "fs_stat", fs_stat_adapter },
};

} // namespace

bool dispatch_command(Invocation& call)
{
    for (const Command& command : kCommands) {
        if (command.name == call.command())
            return command.adapter(call);
    }
    return false;
}

} // namespace trelvo::core
