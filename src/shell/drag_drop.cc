// File drops from outside the program. The web view would navigate to a dropped file,
// replacing the page; the shell takes such drags itself (drags inside the page still
// reach WebKit), reports enter, over, drop and leave to the page and to the
// webview-event hook, and drops the leave that GTK sends just before a drop.
#include <nlohmann/json.hpp>

#include "shell/app_shell.h"

namespace trelvo::shell {

namespace {

GdkAtom uri_list_atom()
{
    return gdk_atom_intern_static_string("text/uri-list");
}

// A drag from another program that offers a list of URIs.
bool is_outside_file_drag(GdkDragContext* context)
{
    // A drag with a source widget began inside this program and is left to WebKit; only drags from
    // other programs that offer text/uri-list are taken.
    if (gtk_drag_get_source_widget(context) != nullptr)
        return false;
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom())
            return true;
    }
    return false;
}

Position position_in(ShellWindow& window, gint x, gint y)
{
    // GTK gives logical coordinates; multiplying by the scale factor gives physical pixels, so x
    // 100 at scale 2 is reported as 200.
    double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window.view));
    return Position { x * scale, y * scale };
}

void cancel_pending_leave(ShellWindow& window)
{
    // Zero means no leave is queued; clearing it to zero keeps a later call from removing a source
    // that is already gone.
    if (window.drag.leave_source) {
        g_source_remove(window.drag.leave_source);
        window.drag.leave_source = 0;
    }
}

std::vector<std::string> paths_of(GtkSelectionData* data)
{
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        // A URI with no local file name, such as an http address, is skipped; a selection with no
        // URIs gives an empty list.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, ShellWindow* window)
{
    // FALSE passes the motion on to WebKit; TRUE below claims the drag for the shell.
    if (!is_outside_file_drag(context))
        return FALSE;
    cancel_pending_leave(*window);
    window->drag.position = position_in(*window, x, y);
    // The first motion of a drag asks for the data, and no drag-over is reported until that enter
    // has been reported, so the page never sees over before enter.
    if (!window->drag.entered) {
        // The paths of drag-enter arrive with the data; ask for it now.
        window->drag.entered = true;
        window->drag.pending = DragState::Pending::enter;
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
    } else if (window->drag.pending == DragState::Pending::none) {
        window->report(DragOver { window->drag.position });
    }
    // Copy is the only action offered, so the drop never asks the source to delete its files.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean report_leave(gpointer data)
{
    auto* window = static_cast<ShellWindow*>(data);
    // Clearing entered makes the next motion start a new drag with its own enter.
    window->drag.leave_source = 0;
    window->drag.entered = false;
    window->drag.pending = DragState::Pending::none;
    window->report(DragLeave {});
    return G_SOURCE_REMOVE;
}

// The leave is deferred to an idle callback; a drop that arrives before it runs removes it through
// cancel_pending_leave.
void on_leave(GtkWidget*, GdkDragContext*, guint, ShellWindow* window)
{
    // GTK sends a leave just before every drop: report it only if no drop follows.
    if (window->drag.entered && !window->drag.leave_source)
        window->drag.leave_source = g_idle_add(report_leave, window);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, ShellWindow* window)
{
    if (!is_outside_file_drag(context))
        return FALSE;
    cancel_pending_leave(*window);
    window->drag.position = position_in(*window, x, y);
    // The drop is reported only once its data arrives, in on_data_received.
    window->drag.pending = DragState::Pending::drop;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    return TRUE;
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
    ShellWindow* window)
{
    // Resetting pending first means data nobody asked for, such as WebKit's own drags, returns
    // here untouched and still reaches WebKit.
    DragState::Pending pending = std::exchange(window->drag.pending, DragState::Pending::none);
    if (pending == DragState::Pending::none)
        return;
    // Stopping the emission keeps WebKit's handler from seeing the file URIs, which would navigate
    // the view to the file.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> paths = paths_of(data);
    if (pending == DragState::Pending::enter) {
        window->report(DragEnter { std::move(paths), window->drag.position });
        return;
    }
    window->drag.entered = false;
    // Success is true and delete false: the source keeps its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
    window->report(DragDrop { std::move(paths), window->drag.position });
}

nlohmann::ordered_json position_json(const Position& position)
{
    return nlohmann::ordered_json { { "x", position.x }, { "y", position.y } };
}

struct PageEvent {
    std::string name;
    nlohmann::ordered_json payload;
};

PageEvent page_event(const DragDropEvent& event)
{
    struct Visitor {
        PageEvent operator()(const DragEnter& e) const
        {
            return { "drag-enter", { { "paths", e.paths }, { "position", position_json(e.position) } } };
        }
        PageEvent operator()(const DragOver& e) const
        {
            return { "drag-over", { { "position", position_json(e.position) } } };
        }
        PageEvent operator()(const DragDrop& e) const
        {
            return { "drag-drop", { { "paths", e.paths }, { "position", position_json(e.position) } } };
        }
        // A leave carries no payload, so its JSON text is null.
        PageEvent operator()(const DragLeave&) const { return { "drag-leave", nullptr }; }
    };
    return std::visit(Visitor {}, event);
}

} // namespace

void ShellWindow::report(const DragDropEvent& event)
{
    PageEvent page = page_event(event);
    (void)deliver(page.name, page.payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    if (app.event_hook)
        app.event_hook(*this, WebViewEvent { event });
}

void take_file_drops(ShellWindow& window)
{
    // Each handler receives the window by pointer, so the window must outlive these connections.
    g_signal_connect(window.view, "drag-motion", G_CALLBACK(on_motion), &window);
    g_signal_connect(window.view, "drag-leave", G_CALLBACK(on_leave), &window);
    g_signal_connect(window.view, "drag-drop", G_CALLBACK(on_drop), &window);
    g_signal_connect(window.view, "drag-data-received", G_CALLBACK(on_data_received), &window);
}

} // namespace trelvo::shell
