// Keeps the launcher page the top page of its window for the whole run: the main
// frame shows only the start page exactly as the shell loaded it, while the frames
// inside it navigate freely and new windows are never opened.
//
// WebKit asks `decide-policy` about navigations of frames and of the main frame
// alike, and a navigation action does not tell them apart: its frame name is only
// the target of a new-window action ("_blank"), null for a link with target="_top".
// What concerns the main frame alone is the web view's own: its load events, its
// main resource and its `uri`.
//
// A main-frame load is stopped as it starts, before any server has a say: while it is
// provisional the launcher page is not repainted, so a server that held its answer
// would hold the window for as long as it liked. As the load starts, `load-changed`
// still carries the committed page's address; the web view's `resource-load-started`
// follows at once for the new main resource, with the address it asks for, and a
// load to any address but the start page is stopped there. It ends as a failed load
// ("Load request cancelled"); the launcher document is left as it was. A load that a
// redirect takes elsewhere is stopped when the redirect arrives. Two later barriers
// remain for a load whose answer comes before the stop lands: a main-frame response
// other than the start page's is refused ("Frame load interrupted"), before anything
// of it commits, and a document that commits without a response (about:blank) is
// answered by going back to the launcher page.
//
// WebKit refuses a frame's top navigation without a user gesture by itself, but a
// click anywhere in the frame lends the frame a gesture for a while, so this guard
// holds whether or not a gesture came. The launcher page adds its own rule: it shows a
// develop address only when it is an absolute http: or https: URL (developAddress in
// index.html), since a javascript: address in a frame runs in the launcher's origin.
#include "shell/app_shell.h"

namespace trelvo::shell {

namespace {

// Only the start page's own address counts, a fragment aside: the launcher page reads
// settings from its query ("develop", "title"), so any other page, or the start page
// with a query of someone else's choosing, could make it act for a hosted app.
bool shows_start_page(const ShellWindow& window, const char* uri)
{
    if (!uri)
        return false;
    std::string_view address(uri);
    return address.substr(0, address.find('#')) == window.start_uri;
}

gboolean on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, ShellWindow* window)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
        return FALSE;
    // After a redirect the request is the redirected one: its final address decides.
    if (shows_start_page(*window, webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response))))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The main-frame load whose resource is `refused`, stopped from the main loop rather
// than inside WebKit's own signal; a load that has ended or given way to another by
// then is left alone, so the start page loaded afresh is never stopped.
struct RefusedLoad {
    WebKitWebView* view;
    WebKitWebResource* refused;
};

void stop_soon(WebKitWebView* view, WebKitWebResource* refused)
{
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) -> gboolean {
            auto* load = static_cast<RefusedLoad*>(data);
            if (webkit_web_view_is_loading(load->view)
                && webkit_web_view_get_main_resource(load->view) == load->refused)
                webkit_web_view_stop_loading(load->view);
            return G_SOURCE_REMOVE;
        },
        new RefusedLoad { WEBKIT_WEB_VIEW(g_object_ref(view)), WEBKIT_WEB_RESOURCE(g_object_ref(refused)) },
        +[](gpointer data) {
            auto* load = static_cast<RefusedLoad*>(data);
            g_object_unref(load->refused);
            g_object_unref(load->view);
            delete load;
        });
}

void on_resource_load_started(
    WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request, ShellWindow* window)
{
    if (resource != webkit_web_view_get_main_resource(view))
        return;
    if (!shows_start_page(*window, webkit_uri_request_get_uri(request)))
        stop_soon(view, resource);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ShellWindow* window)
{
    if (event == WEBKIT_LOAD_REDIRECTED) {
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        if (resource && !shows_start_page(*window, webkit_web_view_get_uri(view)))
            stop_soon(view, resource);
        return;
    }
    if (event != WEBKIT_LOAD_COMMITTED || shows_start_page(*window, webkit_web_view_get_uri(view)))
        return;
    // The launcher page's entry lies just behind; should it be gone, load it afresh.
    if (webkit_web_view_can_go_back(view))
        webkit_web_view_go_back(view);
    else
        webkit_web_view_load_uri(view, window->start_uri.c_str());
}

} // namespace

void guard_navigation(ShellWindow& window)
{
    g_signal_connect(window.view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(window.view, "resource-load-started", G_CALLBACK(on_resource_load_started), &window);
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

} // namespace trelvo::shell
