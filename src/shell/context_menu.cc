// The context menu of the web view offers only what works on the content and stays
// within the page it was opened on: editing, the clipboard, spelling, input methods,
// media controls and reloading the frame. Items that step through the window's
// history, open windows or frames elsewhere, download or inspect are taken out, and
// so are the separators left without neighbours.
#include "shell/app_shell.h"

#include <algorithm>

namespace trelvo::shell {

namespace {

constexpr WebKitContextMenuAction kKeptActions[] = {
    WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU,
    WEBKIT_CONTEXT_MENU_ACTION_BOLD,
    WEBKIT_CONTEXT_MENU_ACTION_ITALIC,
    WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE,
    WEBKIT_CONTEXT_MENU_ACTION_OUTLINE,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD,
    WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS,
    WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP,
    WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE,
    WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
};

bool kept(WebKitContextMenuItem* item)
{
    if (webkit_context_menu_item_is_separator(item))
        return true;
    return std::ranges::find(kKeptActions, webkit_context_menu_item_get_stock_action(item)) != std::end(kKeptActions);
}

// Removes the items the menu must not offer, then every separator that no longer
// stands between two items.
void tidy(WebKitContextMenu* menu)
{
    std::vector<WebKitContextMenuItem*> dropped;
    bool after_item = false;
    WebKitContextMenuItem* pending_separator = nullptr;
    for (GList* entry = webkit_context_menu_get_items(menu); entry; entry = entry->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
        if (!kept(item)) {
            dropped.push_back(item);
        } else if (webkit_context_menu_item_is_separator(item)) {
            if (!after_item || pending_separator)
                dropped.push_back(item);
            else
                pending_separator = item;
        } else {
            after_item = true;
            pending_separator = nullptr;
        }
    }
    if (pending_separator)
        dropped.push_back(pending_separator);
    for (WebKitContextMenuItem* item : dropped)
        webkit_context_menu_remove(menu, item);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    tidy(menu);
    // Nothing left to offer: no empty menu either.
    return webkit_context_menu_get_n_items(menu) == 0;
}

} // namespace

void limit_context_menu(ShellWindow& window)
{
    g_signal_connect(window.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

} // namespace trelvo::shell
