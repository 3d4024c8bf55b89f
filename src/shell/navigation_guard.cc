// Keeps the launcher page the top page of its window for the whole run: the main
// frame shows only the start page exactly as the shell loaded it, while the frames
// inside it navigate freely and new windows are never opened.
//
// WebKit asks `decide-policy` about navigations of frames and of the main frame
// alike, and a navigation action does not tell them apart: its frame name is only
// the target of a new-window action ("_blank"), null for a link with target="_top".
// What concerns the main frame alone is a response decision's
// `is_main_frame_main_resource` and the web view's own load events and `uri`. So the
// main frame's navigations are refused at their response, before anything of the new
// page commits; a document that arrives without a response (about:blank) is caught
// when it commits and answered by going back to the launcher page. A navigation
// refused at its response ends as a failed load ("Frame load interrupted") before
// anything of it commits.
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

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ShellWindow* window)
{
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
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_load_changed), &window);
}

} // namespace trelvo::shell
