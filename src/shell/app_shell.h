// The running application inside the shell: its context, hooks, state registry and
// windows. Shared by the shell's modules; not part of its public face.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "context/app_context.h"
#include "shell/call_message.h"
#include "shell/call_queue.h"
#include "shell/face/builder.h"

namespace trelvo::shell {

class AppShell;
class ShellWindow;

// bridge.cc: runs one of the program's calls through its dispatcher.
void run_program_command(ShellWindow& window, Invocation& call);

struct GdkEventDeleter {
    void operator()(GdkEvent* event) const { gdk_event_free(event); }
};

// What a drag from outside the program over one window has reported so far.
struct DragState {
    enum class Pending { none, enter, drop };
    bool entered { false };
    Pending pending { Pending::none };
    Position position;
    guint leave_source { 0 };
};

class ShellWindow final : public WebView {
public:
    ShellWindow(AppShell& app, const context::WindowConfig& config)
        : app(app)
        , config(config)
        , calls([this](Invocation& call) { run_program_command(*this, call); })
    {
    }
    ShellHandle& handle() override;

    // Sends one event to this window's page (nothing while it shows no page of the app).
    Result<void> deliver(const std::string& name, const std::string& payload_json);
    // Reports a drag-and-drop step to the page and then to the webview-event hook.
    void report(const DragDropEvent& event);
    // The address the web view shows ("" before it has one), and whether it is a page
    // of the application's own asset scheme.
    std::string page_uri() const;
    bool shows_asset_page() const;
    // The page's document is gone (a new one committed, or its web process ended): the
    // calls it left waiting are dropped, which rejects them, and so are the pieces of
    // bytes it sent for a call that will not come.
    void forget_page();

    AppShell& app;
    const context::WindowConfig& config;
    GtkWindow* window { nullptr };
    WebKitWebView* view { nullptr };
    // The page the web view starts with and the only one its main frame may show.
    std::string start_uri;
    // The last primary press on the page while its button is still down.
    std::unique_ptr<GdkEvent, GdkEventDeleter> held_press;
    // Whether the pointer shows an edge cursor of ours.
    bool edge_cursor { false };
    DragState drag;
    // The page's calls of the program's commands that have not run yet, and the
    // pieces of the bytes of its next call: both belong to the document that sent them.
    CallQueue calls;
    ByteParts parts;
};

class AppShell final : public ShellHandle {
public:
    Result<std::string> data_dir() const override;
    Result<void> emit(const std::string& name, const std::string& payload_json) override;
    StateRegistry& states() override { return registry; }
    const StateRegistry& states() const override { return registry; }
    bool has_plugin(Plugin plugin) const;

    context::AppContext context;
    std::string key;
    std::vector<Plugin> plugins;
    SetupHook setup;
    WebViewEventHook event_hook;
    CommandDispatcher dispatcher;
    StateRegistry registry;
    std::vector<std::unique_ptr<ShellWindow>> windows;
};

// window.cc: the top-level window from its description, with edge resizing.
// A press this close to the window's edge resizes it, when it may be resized.
constexpr int kResizeBand = 5;
void create_window(ShellWindow& window);
void connect_edge_resizing(ShellWindow& window);
Result<void> start_dragging(ShellWindow& window);
void toggle_maximize(ShellWindow& window);

// web_view.cc: the web view with the asset scheme, the page API and the bridge.
void create_web_view(ShellWindow& window);

// navigation_guard.cc: the main frame keeps the start page; new windows are refused.
void guard_navigation(ShellWindow& window);

// downloads.cc: no page of the context's web views ever downloads a file.
void refuse_downloads(WebKitWebContext* context);

// script_dialogs.cc: alert, confirm, prompt and leave-page questions of any frame are
// shown over the web view without a title, never in the launcher page's name.
void show_script_dialogs(ShellWindow& window, GtkOverlay* overlay);

// print_refusal.cc: window.print() shows no dialog and prints nothing.
void refuse_printing(ShellWindow& window);

// web_process_restart.cc: a web process that ends takes the start page with it; the
// page is loaded afresh.
void reload_when_web_process_ends(ShellWindow& window);

// context_menu.cc: the context menu offers only items that stay within the page.
void limit_context_menu(ShellWindow& window);

// drag_drop.cc: file drops from outside the program.
void take_file_drops(ShellWindow& window);

// color_scheme.cc: GTK's own widgets follow the desktop's colour-scheme setting.
void follow_color_scheme();

} // namespace trelvo::shell
