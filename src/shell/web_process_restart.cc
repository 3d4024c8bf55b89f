// When the web process ends (a crash, memory exhausted), the web view keeps its last
// picture and nothing in it answers. The launcher page is then loaded afresh in a new
// web process; the calls its old page left waiting, and the pieces of bytes of its
// next call, are dropped. Nothing on disk is
// touched.
#include "shell/app_shell.h"

namespace trelvo::shell {

void reload_when_web_process_ends(ShellWindow& window)
{
    g_signal_connect(window.view, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, ShellWindow* ended) {
            ended->forget_page();
            webkit_web_view_load_uri(view, ended->start_uri.c_str());
        }),
        &window);
}

} // namespace trelvo::shell
