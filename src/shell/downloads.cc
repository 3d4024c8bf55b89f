// Refuses every download. Left alone, WebKit saves whatever a page of any frame asks
// it to download (an attachment, a response no frame can show, <a download> of any
// address, with or without a click) into the user's download directory or home,
// under the name the page suggests, replacing what was there. No page of this window
// has a reason to write the user's files, so a download is cancelled as soon as it
// starts, before it ever chooses a destination; should a destination still be asked
// for, the answer is to cancel again and choose none.
#include "shell/app_shell.h"

namespace trelvo::shell {

namespace {

gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer)
{
    webkit_download_cancel(download);
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    webkit_download_cancel(download);
}

} // namespace

void refuse_downloads(WebKitWebContext* context)
{
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

} // namespace trelvo::shell
