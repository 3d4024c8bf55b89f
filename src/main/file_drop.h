// The webview-event hook: imports the zip files dropped on the window and tells the
// page about each with "app-imported" (its AppInfo) or "app-import-error" (the text).
#pragma once

#include "shell/face/webview.h"
#include "shell/face/webview_event.h"

namespace trelvo::main {

// Only a drop acts. The apps directory is obtained once per drop, even when no path
// is a zip; paths whose extension is not "zip" in any ASCII case are skipped without
// an event; a failed import or emit does not stop the remaining paths.
void on_file_drop(shell::WebView& webview, const shell::WebViewEvent& event);

} // namespace trelvo::main
