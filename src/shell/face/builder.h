// The application builder: what the program registers with the shell before it runs.
// The shell provides a concrete Builder; the program's main creates it, registers
// the plugins and its three callbacks, and runs it with the application context.
#pragma once

#include "common/result.h"
#include "shell/face/invocation.h"
#include "shell/face/shell_handle.h"
#include "shell/face/webview.h"
#include "shell/face/webview_event.h"

#include <functional>

// The compiled-in application context; defined where it is built.
namespace trelvo::context {
struct AppContext;
}

namespace trelvo::shell {

enum class Plugin {
    dialog, // the native open-file dialog, default configuration
    fs, // the file-system plugin, default configuration
};

// Called once on the event-loop thread, after the window exists and before any
// command or web-view event is handled.
using SetupHook = std::function<Result<void>(ShellHandle& app)>;
// Called on the event-loop thread for each web-view event.
using WebViewEventHook = std::function<void(WebView& webview, const WebViewEvent& event)>;
// Called on the event-loop thread once per call of a command that is not the shell's
// own. True: the call has been answered. False: no such command; the shell rejects
// the call with command_not_found_error.
using CommandDispatcher = std::function<bool(Invocation& invocation)>;

class Builder {
public:
    virtual ~Builder() = default;

    virtual Builder& plugin(Plugin plugin) = 0;
    virtual Builder& setup(SetupHook hook) = 0;
    virtual Builder& on_webview_event(WebViewEventHook hook) = 0;
    virtual Builder& invoke_handler(CommandDispatcher dispatcher) = 0;

    // Builds the application from the context, creates the configured window, calls
    // the setup hook, and runs the event loop until the window closes; the process
    // then ends with status 0 and run does not return. Returns only the error of a
    // failed build.
    virtual Result<void> run(context::AppContext&& context) = 0;
};

} // namespace trelvo::shell
