// The top-level window of a window description: size limits, decorations, icon, and
// resizing from a band along its edges, since an undecorated window has no frame.
#include "shell/app_shell.h"

namespace trelvo::shell {

namespace {

struct EdgeCursor {
    GdkWindowEdge edge;
    const char* cursor;
};

// Indexed by [top/middle/bottom][left/middle/right]; the centre is no edge.
constexpr EdgeCursor kEdges[3][3] = {
    { { GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize" }, { GDK_WINDOW_EDGE_NORTH, "n-resize" },
        { GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize" } },
    { { GDK_WINDOW_EDGE_WEST, "w-resize" }, { GDK_WINDOW_EDGE_WEST, nullptr }, { GDK_WINDOW_EDGE_EAST, "e-resize" } },
    { { GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize" }, { GDK_WINDOW_EDGE_SOUTH, "s-resize" },
        { GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize" } },
};

// The edge under a point of the web view, or null inside the window or when the
// window cannot be resized now.
const EdgeCursor* edge_at(ShellWindow& window, double x, double y)
{
    if (!window.config.resizable || gtk_window_is_maximized(window.window))
        return nullptr;
    int width = gtk_widget_get_allocated_width(GTK_WIDGET(window.view));
    int height = gtk_widget_get_allocated_height(GTK_WIDGET(window.view));
    int column = x < kResizeBand ? 0 : x >= width - kResizeBand ? 2 : 1;
    int row = y < kResizeBand ? 0 : y >= height - kResizeBand ? 2 : 1;
    const EdgeCursor* edge = &kEdges[row][column];
    return edge->cursor ? edge : nullptr;
}

void set_cursor(ShellWindow& window, const char* name)
{
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window.view));
    if (!gdk_window)
        return;
    GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), name) : nullptr;
    gdk_window_set_cursor(gdk_window, cursor);
    if (cursor)
        g_object_unref(cursor);
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, ShellWindow* window)
{
    if (const EdgeCursor* edge = edge_at(*window, event->x, event->y)) {
        set_cursor(*window, edge->cursor);
        window->edge_cursor = true;
        return TRUE;
    }
    if (window->edge_cursor) {
        set_cursor(*window, nullptr);
        window->edge_cursor = false;
    }
    return FALSE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, ShellWindow* window)
{
    if (event->button != GDK_BUTTON_PRIMARY)
        return FALSE;
    if (event->type == GDK_BUTTON_PRESS) {
        if (const EdgeCursor* edge = edge_at(*window, event->x, event->y)) {
            gtk_window_begin_resize_drag(window->window, edge->edge, static_cast<gint>(event->button),
                static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
            return TRUE;
        }
    }
    window->held_press.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    return FALSE;
}

gboolean on_release(GtkWidget*, GdkEventButton* event, ShellWindow* window)
{
    if (event->button == GDK_BUTTON_PRIMARY)
        window->held_press.reset();
    return FALSE;
}

gboolean on_leave(GtkWidget*, GdkEventCrossing*, ShellWindow* window)
{
    set_cursor(*window, nullptr);
    window->edge_cursor = false;
    return FALSE;
}

void set_icon(ShellWindow& window)
{
    const context::WindowIcon& icon = window.app.context.data->window_icon;
    if (icon.rgba.size() != static_cast<size_t>(icon.width) * icon.height * 4 || icon.width == 0)
        return;
    // The pixbuf refers to the read-only pixels in place; GTK copies what it sends.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(window.window, pixbuf);
    g_object_unref(pixbuf);
}

} // namespace

void create_window(ShellWindow& window)
{
    const context::WindowConfig& config = window.config;
    window.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    std::string title(config.title);
    gtk_window_set_title(window.window, title.c_str());
    gtk_window_set_default_size(window.window, config.width, config.height);
    gtk_window_set_resizable(window.window, config.resizable);
    gtk_window_set_decorated(window.window, config.decorations);
    GdkGeometry hints {};
    int mask = 0;
    if (config.min_width > 0 || config.min_height > 0) {
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width > 0 && config.max_height > 0) {
        hints.max_width = config.max_width;
        hints.max_height = config.max_height;
        mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window.window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    set_icon(window);
    gtk_window_set_keep_above(window.window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window.window, config.skip_taskbar);
    gtk_window_set_focus_on_map(window.window, config.focus);
    gtk_window_set_deletable(window.window, config.closable);
    if (config.maximized)
        gtk_window_maximize(window.window);
    if (config.fullscreen)
        gtk_window_fullscreen(window.window);
    g_signal_connect(window.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
}

// Connected on the web view, which fills the window: these handlers run before
// WebKit's own, and a press they take never reaches the page.
void connect_edge_resizing(ShellWindow& window)
{
    gtk_widget_add_events(GTK_WIDGET(window.view),
        GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(window.view, "motion-notify-event", G_CALLBACK(on_motion), &window);
    g_signal_connect(window.view, "button-press-event", G_CALLBACK(on_press), &window);
    g_signal_connect(window.view, "button-release-event", G_CALLBACK(on_release), &window);
    g_signal_connect(window.view, "leave-notify-event", G_CALLBACK(on_leave), &window);
}

Result<void> start_dragging(ShellWindow& window)
{
    // Moving needs the real press while its button is down: after a quick click the
    // button is already up, and a move started then would leave a stuck grab.
    if (!window.held_press)
        return Error("cannot start dragging: the primary mouse button is not held down on the page");
    GdkEventButton* press = reinterpret_cast<GdkEventButton*>(window.held_press.get());
    gtk_window_begin_move_drag(window.window, static_cast<gint>(press->button), static_cast<gint>(press->x_root),
        static_cast<gint>(press->y_root), press->time);
    window.held_press.reset();
    return {};
}

void toggle_maximize(ShellWindow& window)
{
    if (gtk_window_is_maximized(window.window))
        gtk_window_unmaximize(window.window);
    else
        gtk_window_maximize(window.window);
}

} // namespace trelvo::shell
