#include "main/file_drop.h"

#include "common/json_members.h"
#include "importer/importer.h"
#include "main/shell_app_handle.h"

#include <variant>

namespace trelvo::main {

void on_file_drop(shell::WebView& webview, const shell::WebViewEvent& event)
{
    const auto* drop = std::get_if<shell::DragDrop>(&event.drag_drop);
    if (!drop)
        return;
    std::string dir = appdata::apps_dir(ShellAppHandle(webview.handle()));
    for (const std::string& path : drop->paths) {
        if (!importer::has_zip_extension(path))
            continue;
        auto info = importer::import(dir, path);
        // The page learns of the import by the event alone; a lost event changes nothing here.
        if (info)
            (void)webview.emit("app-imported", importer::to_json(*info));
        else
            (void)webview.emit("app-import-error", json_string(info.error_text()));
    }
}

} // namespace trelvo::main
