/*
 * Lets tests drive and watch a window's main web view. When TRELVO_TEST_SOCKET names a path, a
 * Unix stream socket listens there; each connection sends one line of JavaScript, which runs in
 * the web view, and gets one line back before the connection closes. A Session carries the
 * connection through on_incoming, on_line and on_evaluated, and answer deletes it, so every path
 * ends in exactly one answer. Apart from the socket, loads, context menus and the panels shown
 * over the web view are written to standard error as lines starting with "test hook:".
 */
#include "shell/test_hook.h"

#include <gio/gunixsocketaddress.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "shell/call_message.h"

namespace trelvo::shell {

namespace {

// Receives the line as `source`. It is first tried as an expression, so "1 + 1" answers 2; if that
// does not parse, it runs as a function body, so statements need their own return. The result is
// awaited and answered as JSON text, and undefined becomes "null".
constexpr const char* kEvaluate = R"(
const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
let run;
try { run = new AsyncFunction("return (" + source + "\n);"); } catch (error) { run = new AsyncFunction(source); }
return run().then((value) => { const text = JSON.stringify(value); return text === undefined ? "null" : text; });
)";

struct Session {
    GSocketConnection* connection;
    GDataInputStream* input;
    WebKitWebView* view;

    // Closing the stream ends the connection for the client, which then knows the answer is
    // complete.
    ~Session()
    {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(input);
        g_object_unref(connection);
    }
};

// Ends the session: the session is freed here, so nothing may use it after this call.
void answer(Session* session, const std::string& line)
{
    std::string text = line + "\n";
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(session->connection));
    g_output_stream_write_all(output, text.data(), text.size(), nullptr, nullptr, nullptr);
    delete session;
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data)
{
    auto* session = static_cast<Session*>(data);
    GError* error = nullptr;
    // A rejected promise or a thrown error comes back as a null value with an error, answered as
    // {"error": "..."}.
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) {
        answer(session, "{\"error\":" + json_string(error ? error->message : "evaluation failed") + "}");
        g_clear_error(&error);
        return;
    }
    char* text = jsc_value_to_string(value);
    answer(session, text ? text : "null");
    g_free(text);
    g_object_unref(value);
}

void on_line(GObject* input, GAsyncResult* result, gpointer data)
{
    auto* session = static_cast<Session*>(data);
    gsize length = 0;
    // Null at end of stream, on a read error or when the line is not valid UTF-8; all of these get
    // the same error answer.
    char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(input), result, &length, nullptr);
    if (!line) {
        answer(session, "{\"error\":\"expected one line of UTF-8 JavaScript\"}");
        return;
    }
    // The line is passed as an argument rather than spliced into the script, so its quotes and
    // backslashes need no escaping.
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "source", "s", line);
    g_free(line);
    webkit_web_view_call_async_javascript_function(
        session->view, kEvaluate, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, on_evaluated, session);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer view)
{
    GInputStream* raw = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    // The connection is referenced because it is kept beyond this handler; the view is the one
    // given to listen_for_tests.
    auto* session = new Session { G_SOCKET_CONNECTION(g_object_ref(connection)), g_data_input_stream_new(raw),
        static_cast<WebKitWebView*>(view) };
    g_data_input_stream_read_line_async(session->input, G_PRIORITY_DEFAULT, nullptr, on_line, session);
    // TRUE tells the service this connection is handled.
    return TRUE;
}

// The nickname of an enumeration value ("committed", "go-back").
const char* nick(GType type, int value)
{
    // The enumeration's class is referenced so that its values can be looked up; a value with no
    // entry is reported as "unknown".
    GEnumClass* values = static_cast<GEnumClass*>(g_type_class_ref(type));
    GEnumValue* found = g_enum_get_value(values, value);
    const char* name = found ? found->value_nick : "unknown";
    g_type_class_unref(values);
    return name;
}

void report(const std::string& line)
{
    std::fprintf(stderr, "test hook: %s\n", line.c_str());
    // Flushed at once, so a test reading standard error sees each line as it happens.
    std::fflush(stderr);
}

// What the tests read from the program's standard error: each load of the main frame,
// and each context menu as it is shown, after the shell has chosen its items.
void report_loads_and_menus(WebKitWebView* view)
{
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* loading, WebKitLoadEvent event, gpointer) {
        const char* uri = webkit_web_view_get_uri(loading);
        report(std::string("load ") + nick(WEBKIT_TYPE_LOAD_EVENT, event) + " " + (uri ? uri : ""));
    }),
        nullptr);
    g_signal_connect(view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) -> gboolean {
            report(std::string("load failed ") + uri + ": " + error->message);
            // FALSE lets WebKit's own handling of the failure go on.
            return FALSE;
        }),
        nullptr);
    // Connected after the shell's own handler, so the line lists the items the user will see: a
    // separator as "|", a disabled item with "(off)" after its action's nickname.
    g_signal_connect_after(view, "context-menu",
        G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean {
            std::string line = "context menu:";
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
                auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
                line += " ";
                if (webkit_context_menu_item_is_separator(entry)) {
                    line += "|";
                    continue;
                }
                line += nick(WEBKIT_TYPE_CONTEXT_MENU_ACTION, webkit_context_menu_item_get_stock_action(entry));
                GAction* action = webkit_context_menu_item_get_gaction(entry);
                if (action && !g_action_get_enabled(action))
                    line += "(off)";
            }
            report(line);
            return FALSE;
        }),
        nullptr);
}

// A text on one line of the report: a line break in it is written as "\\n".
std::string one_line(const char* text)
{
    // Only '\n' is rewritten; "a\nb" becomes the four characters a, backslash, n, b, so each
    // report stays one line.
    std::string line;
    for (const char* character = text; *character; ++character) {
        if (*character == '\n')
            line += "\\n";
        else
            line += *character;
    }
    return line;
}

// The texts of a widget and its children in order: labels, button labels, entries,
// text views.
void collect_texts(GtkWidget* widget, std::string& line)
{
    // A button's text is reached through the recursion below, as the label inside it.
    if (GTK_IS_LABEL(widget)) {
        line += " [" + one_line(gtk_label_get_text(GTK_LABEL(widget))) + "]";
    } else if (GTK_IS_ENTRY(widget)) {
        line += " [entry: " + one_line(gtk_entry_get_text(GTK_ENTRY(widget))) + "]";
    } else if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextIter start;
        GtkTextIter end;
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // FALSE leaves out hidden text; invisible characters in the buffer, such as zero-width
        // spaces, are still part of it.
        char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        line += " [" + one_line(text) + "]";
        g_free(text);
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            collect_texts(GTK_WIDGET(child->data), line);
        g_list_free(children);
    }
}

// Where a widget stands in its top-level window: "x,y widthxheight".
std::string place_of(GtkWidget* widget)
{
    int x = 0;
    int y = 0;
    // The widget's top-left corner in the toplevel's coordinates, with its allocated size.
    gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(gtk_widget_get_allocated_width(widget))
        + "x" + std::to_string(gtk_widget_get_allocated_height(widget));
}

// Each widget below `widget` (itself too) that has a name of its own, and each button,
// in order, with its name or label and its place.
void collect_places(GtkWidget* widget, std::string& line)
{
    if (GTK_IS_BUTTON(widget)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        // A button is reported by its label, and its children are not visited.
        line += std::string(" [") + (label ? label : "") + "] " + place_of(widget);
        return;
    }
    const char* name = gtk_widget_get_name(widget);
    // Without a name of its own, GTK gives a widget's type name as its name, so only names set
    // explicitly are reported, e.g. "#script-dialog 24,24 512x200".
    if (std::string(name) != G_OBJECT_TYPE_NAME(widget))
        line += std::string(" #") + name + " " + place_of(widget);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            collect_places(GTK_WIDGET(child->data), line);
        g_list_free(children);
    }
}

// Where a panel's named parts and its buttons stand in the window, each time it is
// drawn at a new place.
gboolean report_placement(GtkWidget* panel, cairo_t*, gpointer)
{
    GtkWidget* window = gtk_widget_get_toplevel(panel);
    std::string line = "overlay placed in " + std::to_string(gtk_widget_get_allocated_width(window)) + "x"
        + std::to_string(gtk_widget_get_allocated_height(window)) + ":";
    collect_places(panel, line);
    // The draw handler runs on every redraw; the last reported line is kept on the panel so that
    // only a changed placement is reported again.
    auto* last = static_cast<std::string*>(g_object_get_data(G_OBJECT(panel), "test-hook-placed"));
    if (last && *last == line)
        return FALSE;
    // Replacing the data frees the previous string through this destroy function.
    g_object_set_data_full(G_OBJECT(panel), "test-hook-placed", new std::string(line),
        [](gpointer data) { delete static_cast<std::string*>(data); });
    report(line);
    return FALSE;
}

// Each panel the window shows over its web view (a page's script dialog), once, with
// every text on it, as it is first placed; then where it and its buttons stand.
void report_overlays(WebKitWebView* view)
{
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view));
    // Only a web view placed in an overlay can have panels over it.
    if (!GTK_IS_OVERLAY(parent))
        return;
    // The overlay asks for each child's position on every layout, so the first ask is when a panel
    // is first placed; a mark on the child makes it report once.
    g_signal_connect(parent, "get-child-position",
        G_CALLBACK(+[](GtkOverlay*, GtkWidget* child, GdkRectangle*, gpointer) -> gboolean {
            if (g_object_get_data(G_OBJECT(child), "test-hook-reported"))
                return FALSE;
            g_object_set_data(G_OBJECT(child), "test-hook-reported", GINT_TO_POINTER(1));
            std::string line = "overlay:";
            collect_texts(child, line);
            report(line);
            g_signal_connect_after(child, "draw", G_CALLBACK(report_placement), nullptr);
            g_signal_connect(
                child, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { report("overlay closed"); }), nullptr);
            // FALSE leaves the positioning to the overlay's default.
            return FALSE;
        }),
        nullptr);
}

void listen_for_tests(WebKitWebView* view)
{
    report_loads_and_menus(view);
    report_overlays(view);
    // Without a socket path only the standard-error reports are installed.
    const char* path = std::getenv("TRELVO_TEST_SOCKET");
    if (!path || !*path)
        return;
    // A file left at the path would keep the address from being bound.
    unlink(path);
    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path);
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
            G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
        // A failure to listen is reported on standard error.
        std::fprintf(stderr, "test hook: cannot listen on %s: %s\n", path, error->message);
        g_clear_error(&error);
    }
    g_object_unref(address);
    g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), view);
    g_socket_service_start(service);
    // The service lives for the rest of the process.
}

} // namespace

void install_test_hook(ShellBuilder& builder)
{
    // The hook runs once, when the main window's web view exists.
    builder.on_ready(listen_for_tests);
}

} // namespace trelvo::shell
