// The application: builds from the context, creates the configured windows, calls
// the setup hook once, runs GTK's main loop until the window closes, then ends the
// process with status 0.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/app_shell.h"
#include "shell/bridge.h"
#include "shell/call_message.h"
#include "shell/data_dir.h"
#include "shell/shell.h"

namespace trelvo::shell {

ShellHandle& ShellWindow::handle()
{
    return app;
}

Result<std::string> AppShell::data_dir() const
{
    // Recomputed on every call: nothing is cached.
    return data_dir_for(context.data->identifier, process_data_dir_sources());
}

Result<void> AppShell::emit(const std::string& name, const std::string& payload_json)
{
    // Delivers to the windows in order. TRY returns the first error, so the windows after it
    // receive nothing.
    for (auto& window : windows)
        TRY(window->deliver(name, payload_json));
    return {};
}

bool AppShell::has_plugin(Plugin plugin) const
{
    return std::find(plugins.begin(), plugins.end(), plugin) != plugins.end();
}

namespace {

class GtkShellBuilder final : public ShellBuilder {
public:
    Builder& plugin(Plugin plugin) override
    {
        m_plugins.push_back(plugin);
        return *this;
    }
    Builder& setup(SetupHook hook) override
    {
        m_setup = std::move(hook);
        return *this;
    }
    Builder& on_webview_event(WebViewEventHook hook) override
    {
        m_event_hook = std::move(hook);
        return *this;
    }
    Builder& invoke_handler(CommandDispatcher dispatcher) override
    {
        m_dispatcher = std::move(dispatcher);
        return *this;
    }
    ShellBuilder& on_ready(std::function<void(WebKitWebView*)> ready) override
    {
        m_ready = std::move(ready);
        return *this;
    }

    Result<void> run(context::AppContext&& context) override
    {
        // Checked before GTK is touched, since every later step reads context.data.
        if (!context.data)
            return Error("the application context is empty");
        std::string program(context.data->package.package_name);
        g_set_prgname(program.c_str());
        // gtk_init_check reports failure instead of exiting, and the error names DISPLAY's value
        // or says it is not set.
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = std::getenv("DISPLAY");
            return Error(std::string("failed to initialize GTK: cannot open display ")
                + (display && *display ? std::string("\"") + display + "\"" : "(DISPLAY is not set)"));
        }
        // The call key is stored on the AppShell before any window is created.
        auto key = make_call_key();
        if (!key)
            return Error("cannot make the page key: " + key.error_text());

        // Lives until the process ends, which never returns here.
        auto* app = new AppShell();
        app->context = std::move(context);
        app->key = std::move(*key);
        app->plugins = std::move(m_plugins);
        app->setup = std::move(m_setup);
        app->event_hook = std::move(m_event_hook);
        app->dispatcher = std::move(m_dispatcher);
        // Only windows marked create_at_start are built. Each is shown only if visible, and
        // presented only if it is also focused.
        for (const context::WindowConfig& config : app->context.data->windows) {
            if (!config.create_at_start)
                continue;
            // Each ShellWindow lives behind a unique_ptr, so its address stays fixed as the vector
            // grows. Its CallQueue lambda depends on this, because it captures `this`.
            auto& window = *app->windows.emplace_back(std::make_unique<ShellWindow>(*app, config));
            create_window(window);
            create_web_view(window);
            connect_edge_resizing(window);
            take_file_drops(window);
            if (config.visible)
                gtk_widget_show_all(GTK_WIDGET(window.window));
            if (config.visible && config.focus)
                gtk_window_present(window.window);
        }
        if (app->windows.empty())
            return Error("the configuration creates no window at start");
        follow_color_scheme();
        // The ready callback gets only the first created window's view.
        if (m_ready)
            m_ready(app->windows.front()->view);
        // No event has been handled yet: the page's first call waits for the hook.
        if (app->setup) {
            auto set_up = app->setup(*app);
            if (!set_up)
                return Error("the setup hook failed: " + set_up.error_text());
        }
        gtk_main();
        // Flushed here because _exit skips the stdio flush that exit would do.
        std::fflush(stdout);
        std::fflush(stderr);
        // Other threads (the app server's) may still run: no static destructors.
        _exit(0);
    }

private:
    std::vector<Plugin> m_plugins;
    SetupHook m_setup;
    WebViewEventHook m_event_hook;
    CommandDispatcher m_dispatcher;
    std::function<void(WebKitWebView*)> m_ready;
};

} // namespace

std::unique_ptr<ShellBuilder> create_builder()
{
    return std::make_unique<GtkShellBuilder>();
}

void prepare_environment()
{
    // The last argument 0 keeps any value already set in the environment.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

} // namespace trelvo::shell
