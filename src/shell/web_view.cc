// The web view of a window: the asset scheme serving the embedded table, the page API
// injected into the top frame of the scheme's pages, the bridge's message handler,
// and events delivered to the page. What a page sent the bridge goes with its
// document: each main-frame document that commits starts with no waiting calls and
// no pieces of bytes (a reload while a large write's pieces are on their way would
// otherwise leave them to the new page's first call).
#include <nlohmann/json.hpp>

#include "shell/asset_response.h"
#include "shell/bridge.h"
#include "shell/call_message.h"

namespace trelvo::shell {

namespace {

void answer(WebKitURISchemeRequest* request, guint status, const char* reason, std::string body,
    std::string_view media_type, const std::string& content_type)
{
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response
        = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, status, reason);
    std::string media(media_type);
    webkit_uri_scheme_response_set_content_type(response, media.c_str());
    // fetch() reads the header, not the response's content type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer app)
{
    const context::AssetTable& table = static_cast<AppShell*>(app)->context.assets;
    auto asset = load_asset(table, webkit_uri_scheme_request_get_path(request));
    if (!asset) {
        answer(request, 500, "Internal Server Error", asset.error_text(), "text/plain", "text/plain; charset=utf-8");
    } else if (!*asset) {
        answer(request, 404, "Not Found", "not found", "text/plain", "text/plain; charset=utf-8");
    } else {
        AssetResponse& found = **asset;
        answer(request, 200, "OK", std::move(found.body), found.media_type, found.content_type);
    }
}

// A load of the main frame committed a new document; one refused before it committed
// leaves the page, and what it sent, as they were.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ShellWindow* window)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        window->forget_page();
}

} // namespace

void create_web_view(ShellWindow& window)
{
    AppShell& app = window.app;
    WebKitWebContext* context = webkit_web_context_new();
    std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_asset_request, &app, nullptr);
    refuse_downloads(context);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-with-reply-received::trelvo", G_CALLBACK(on_call_message), &window);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "trelvo", nullptr);
    std::string allow = scheme + "://*/*";
    const char* allow_list[] = { allow.c_str(), nullptr };
    std::string source = page_api_with_key(app.context.data->page_api_script, app.key);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
        content, "is-ephemeral", window.config.incognito, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(window.view);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
    guard_navigation(window);
    limit_context_menu(window);
    refuse_printing(window);
    reload_when_web_process_ends(window);
    // The view fills the window; script dialogs are shown over it.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(window.view));
    gtk_container_add(GTK_CONTAINER(window.window), overlay);
    show_script_dialogs(window, GTK_OVERLAY(overlay));

    window.start_uri = std::string(kAssetOrigin) + "/" + std::string(window.config.start_page);
    webkit_web_view_load_uri(window.view, window.start_uri.c_str());
}

std::string ShellWindow::page_uri() const
{
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

void ShellWindow::forget_page()
{
    calls.clear();
    parts.clear();
}

bool ShellWindow::shows_asset_page() const
{
    return is_asset_page(page_uri());
}

Result<void> ShellWindow::deliver(const std::string& name, const std::string& payload_json)
{
    if (!shows_asset_page())
        return Error("the window " + std::string(config.label) + " shows no page of the application");
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)
        || !g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr))
        return Error("the event " + json_string(name) + " is not valid UTF-8 text");
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "name", "s", name.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
    webkit_web_view_call_async_javascript_function(view,
        "window.__trelvoDeliver && window.__trelvoDeliver(name, payload);", -1, g_variant_dict_end(&arguments), nullptr,
        nullptr, nullptr, nullptr, nullptr);
    return {};
}

} // namespace trelvo::shell
