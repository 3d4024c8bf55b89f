#include "main/dispatch.h"

#include "fs/fs.h"
#include "main/answers.h"
#include "main/app_state.h"
#include "main/arguments.h"
#include "main/program_commands.h"
#include "main/shell_app_handle.h"
#include "shell/face/shell_errors.h"

#include <string_view>
#include <utility>

namespace trelvo::main {

namespace {

using shell::Invocation;

void answer(Invocation& call, const auto& value)
{
    call.resolve(answer_json(value));
}

// Bytes leave as bytes: the shell carries them to the page without number text.
void answer(Invocation& call, std::vector<uint8_t>&& bytes)
{
    call.resolve_bytes(std::move(bytes));
}

// An error text rejects the call unchanged.
template <typename T> void answer(Invocation& call, Result<T>&& result)
{
    if (result)
        answer(call, std::move(*result));
    else
        call.reject(result.error_text());
}

void answer(Invocation& call, Result<void>&& result)
{
    if (result)
        call.resolve("null");
    else
        call.reject(result.error_text());
}

// Takes the keyed arguments one by one, in order, and calls `run` with all of them.
// The first that fails rejects the call; later ones are not looked at and `run` does
// not run.
template <typename Run> void take_arguments(Invocation&, CallArguments&, Run&& run)
{
    run();
}

template <typename Run, typename First, typename... Rest>
void take_arguments(Invocation& call, CallArguments& arguments, Run&& run, const First& first, const Rest&... rest)
{
    auto value = first.take(arguments);
    if (!value) {
        call.reject(value.error_text());
        return;
    }
    take_arguments(
        call, arguments, [&](auto&&... later) { run(std::move(*value), std::forward<decltype(later)>(later)...); },
        rest...);
}

template <typename Run, typename... Keys> void with_arguments(Invocation& call, Run&& run, const Keys&... keys)
{
    CallArguments arguments(call);
    take_arguments(call, arguments, std::forward<Run>(run), keys...);
}

// The argument adapters. An adapter takes the command function's parameters in
// declaration order (the injected `state` or `app` first, then the keyed arguments),
// calls the function and answers the call exactly once.

// For a function of the registered AppState. Without one the shell's error rejects
// the call.
template <auto function> bool state_adapter(Invocation& call)
{
    const AppState* state = call.webview().handle().states().try_get<AppState>();
    if (!state)
        call.reject(shell::missing_state_error(call.command(), "state"));
    else
        answer(call, function(*state));
    return true;
}

// For a function of the sending web view's application handle and the keyed
// arguments `keys`, in that order.
template <auto function, const auto&... keys> bool app_adapter(Invocation& call)
{
    ShellAppHandle app(call.webview().handle());
    with_arguments(
        call, [&](const auto&... values) { answer(call, function(app, values...)); }, keys...);
    return true;
}

constexpr TextArgument kAppId { "appId" };
constexpr TextArgument kPath { "path" };
constexpr TextArgument kTextData { "data" };
constexpr ByteArrayArgument kByteData { "data" };
constexpr BooleanArgument kRecursive { "recursive" };

struct Command {
    std::string_view name;
    bool (*adapter)(Invocation& call);
};

// Searched in this order; names are compared exactly.
constexpr Command kCommands[] = {
    { "get_server_port", state_adapter<get_server_port> },
    { "get_develop_mode", state_adapter<get_develop_mode> },
    { "list_apps", app_adapter<list_apps> },
    { "import_zip", app_adapter<import_zip, kPath> },
    { "fs_read_file", app_adapter<fs::fs_read_file, kAppId, kPath> },
    { "fs_read_text", app_adapter<fs::fs_read_text, kAppId, kPath> },
    { "fs_write_file", app_adapter<fs::fs_write_file, kAppId, kPath, kByteData> },
    { "fs_write_text", app_adapter<fs::fs_write_text, kAppId, kPath, kTextData> },
    { "fs_remove", app_adapter<fs::fs_remove, kAppId, kPath, kRecursive> },
    { "fs_exists", app_adapter<fs::fs_exists, kAppId, kPath> },
    { "fs_read_dir", app_adapter<fs::fs_read_dir, kAppId, kPath> },
    { "fs_mkdir", app_adapter<fs::fs_mkdir, kAppId, kPath, kRecursive> },
    { "fs_stat", app_adapter<fs::fs_stat, kAppId, kPath> },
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

} // namespace trelvo::main
