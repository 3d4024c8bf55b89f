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
// overlay: [Your PIN:] [entry: 0000] [Cancel] [OK]") and, when it goes, "test hook:
// overlay closed".
#pragma once

#include "shell/shell.h"

namespace trelvo::shell {

void install_test_hook(ShellBuilder& builder);

} // namespace trelvo::shell
