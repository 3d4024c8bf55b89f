// Printing is refused: window.print() from any frame, with or without a click, shows
// no dialog. GTK's print dialog is modal, and a page that printed in a loop opened it
// again as soon as it closed, so the window could be neither used nor closed.
#include "shell/app_shell.h"

namespace trelvo::shell {

void refuse_printing(ShellWindow& window)
{
    // Handled here, so WebKit neither shows its dialog nor prints.
    g_signal_connect(window.view, "print",
        G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean { return TRUE; }), nullptr);
}

} // namespace trelvo::shell
