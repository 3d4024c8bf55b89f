// The webview shell: one application of windows with web views, built on GTK 3 and
// WebKitGTK 4.1, implementing the shell's public face (shell/face/builder.h).
//
// The page API. Pages of the asset scheme ("trelvo://localhost/index.html", served
// from the embedded asset table) get one global object, `window.trelvo`, injected at
// document start into the top frame only:
//
//   trelvo.invoke(name, args) -> Promise
//       Calls a host command with a JSON argument object (undefined counts as {}).
//       Resolves with the command's JSON value; rejects with the error text itself,
//       a plain string: command errors, argument errors, unknown names ("command x
//       not found") and permission refusals alike. The program's commands are
//       plain names ("list_apps"); the shell's own commands are "shell:<name>"
//       ("shell:fs.read_text_file") and are checked against the permission set.
//       For the program's commands, a top-level argument that is an array of byte
//       values (numbers JSON writes as integers 0 to 255) crosses as base64 and
//       reaches the program as bytes (Invocation::byte_member), not in the JSON; an
//       answer of bytes (Invocation::resolve_bytes) comes back the same way. Either
//       way the page sees plain arrays of numbers.
//   trelvo.invoke(name, args, {typedArrays: true}) -> Promise
//       The same, but a top-level argument that is a Uint8Array crosses as bytes too,
//       and an answer of bytes resolves as a Uint8Array.
//   trelvo.listen(name, handler) -> function
//       Calls handler(payload) with the parsed JSON payload for each event of that
//       name; the answered function stops listening.
//   Drag events, sent while files from outside the program are dragged over the
//   window (the web view itself never receives a drop of them):
//       "drag-enter" {"paths": [...], "position": {"x", "y"}}
//       "drag-over"  {"position": {"x", "y"}}
//       "drag-drop"  {"paths": [...], "position": {"x", "y"}}   paths in the desktop's order
//       "drag-leave" null                                       never sent just before a drop
//   trelvo.dialog.open({multiple: false, filters: [{name, extensions: ["zip"]}]})
//       -> Promise of the chosen path as a string, or null when cancelled. One file
//       only; extensions match in every letter case.
//   trelvo.window.minimize(), .toggleMaximize(), .close(), .startDragging() -> Promise
//   The drag-region marker: a primary press on an element that itself carries the
//   attribute `data-trelvo-drag-region` moves the window (while the button is still
//   down); a double press there toggles maximisation.
//
// Calls are safe from hosted pages: the injected script carries a random key of this
// process (256 bits from getrandom), and the shell answers a call only when it
// carries the key and the web view shows a page of the asset scheme. Anything else,
// such as a frame of http://127.0.0.1 posting to the message handler, is refused and
// runs nothing.
#pragma once

#include <functional>
#include <memory>

#include "shell/face/builder.h"

typedef struct _WebKitWebView WebKitWebView;

namespace trelvo::shell {

class ShellBuilder : public Builder {
public:
    // Called once on the event-loop thread with the main window's web view, after the
    // window exists and before the setup hook (the test variant's hook uses it).
    virtual ShellBuilder& on_ready(std::function<void(WebKitWebView* view)> ready) = 0;
};

std::unique_ptr<ShellBuilder> create_builder();

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1 unless the user set it: the DMA-BUF renderer
// shows a blank window on some GPUs and delays the first paint.
void prepare_environment();

} // namespace trelvo::shell
