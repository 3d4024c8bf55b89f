// The test hook of the test variant of the program (never linked into the program
// itself): when TRELVO_TEST_SOCKET names a path, the program listens on a Unix stream
// socket there. A client sends one line of JavaScript, an expression or a function
// body ("return ...;"); the program evaluates it in the main window's page, awaiting
// a returned promise, and answers one line: the JSON text of the result
// (JSON.stringify in the page; undefined answers null) or {"error": "<text>"}.
// It also writes to standard error, one line each, every load event of the main frame
// ("test hook: load committed <uri>", "test hook: load failed <uri>: <error>") and
// every context menu as shown ("test hook: context menu: copy | select-all", the
// stock actions' nicknames, "|" for a separator), and every panel shown over the web
// view, such as a page's script dialog, with all its texts in order ("test hook:
// overlay: [Your PIN:] [entry: 0000] [Cancel] [OK]", a line break in a text written
// as "\n"), then where its widgets that have a name of their own and its buttons
// stand in the window, in pixels from the window's top left corner, as it is drawn
// at a new place ("test hook: overlay placed in 1080x720: #script-dialog 292,24 496x672
// [Cancel] 600,650 80x34 [OK] 690,650 70x34"), and, when it goes, "test hook:
// overlay closed".
#pragma once

#include "shell/shell.h"

namespace trelvo::shell {

void install_test_hook(ShellBuilder& builder);

} // namespace trelvo::shell
