// Shows alert, confirm, prompt and leave-page questions of the window's pages as a
// panel of our own over the web view. WebKit's own dialog is titled with the web
// view's address, the launcher page's, whichever frame asked, so a hosted app could
// ask for a password in the launcher's name; the panel has no title at all and shows
// only the page's message. It is part of the window, not a window of its own: it
// grabs nothing, and closing the window always works, also while a page asks one
// question after another.
//
// While a question is open the whole page waits on it, yet the web view would still
// take the keyboard focus on a click. So the panel stands on a cover that keeps
// clicks off the page, and the window itself answers Escape (declines) and Enter
// (accepts) whatever has the focus; any other key brings the focus back into the
// panel first, so that typing goes into a prompt's entry. The panel never outgrows
// the window: the message scrolls inside it, long words break between characters,
// and the buttons keep their place at its foot, also as the window is resized.
#include <algorithm>
#include <string>

#include "shell/app_shell.h"

namespace trelvo::shell {

namespace {

constexpr char kPanelStyle[] = R"(
.script-dialog {
  background-color: #262624;
  color: #f0efe9;
  border: 1px solid #3a3a37;
  border-radius: 8px;
  padding: 16px;
}
)";

constexpr char kMessageStyle[] = R"(
textview, textview text {
  background-color: transparent;
  color: #f0efe9;
}
)";

constexpr char kScrollbarStyle[] = R"(
scrollbar slider {
  min-height: 16px;
}
)";

// The panel keeps this far from the window's edges; its padding and border are those
// of kPanelStyle.
constexpr int kPanelMargin = 24;
constexpr int kPanelPadding = 16;
constexpr int kPanelBorder = 1;
// The message's width in a window wide enough (about 60 characters), and the least.
constexpr int kMessageWidth = 480;
constexpr int kMessageMinWidth = 120;
// The longest run of characters without a break and about the longest paragraph that
// the panel lays out as they come, and the most characters of a message that it shows.
constexpr int kWordPiece = 32;
constexpr int kParagraphPiece = 2000;
constexpr long kShownCharacters = 250000;

void add_style(GtkWidget* widget, const char* style)
{
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, style, -1, nullptr);
    gtk_style_context_add_provider(
        gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// One question on screen: the dialog WebKit waits on until it is closed.
struct Question {
    WebKitScriptDialog* dialog;
    GtkWidget* entry { nullptr };
    // What takes the keyboard when the panel shows or gets it back: the entry of a
    // prompt, the accepting button otherwise.
    GtkWidget* focus { nullptr };
    bool answered { false };
};

// Closes the dialog with the user's answer, exactly once.
void answer(Question& question, bool accepted)
{
    if (question.answered)
        return;
    question.answered = true;
    switch (webkit_script_dialog_get_dialog_type(question.dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(question.dialog, accepted);
        break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Not setting a text answers null, as a cancelled prompt does.
        if (accepted)
            webkit_script_dialog_prompt_set_text(question.dialog, gtk_entry_get_text(GTK_ENTRY(question.entry)));
        break;
    case WEBKIT_SCRIPT_DIALOG_ALERT: break;
    }
    webkit_script_dialog_close(question.dialog);
}

void free_question(gpointer data)
{
    auto* question = static_cast<Question*>(data);
    // A panel that goes with its window answers as a cancel would.
    answer(*question, false);
    webkit_script_dialog_unref(question->dialog);
    delete question;
}

// A question on screen is the cover over the page that holds its panel.
Question& question_of(GtkWidget* cover)
{
    return *static_cast<Question*>(g_object_get_data(G_OBJECT(cover), "question"));
}

void finish(GtkWidget* cover, bool accepted)
{
    answer(question_of(cover), accepted);
    gtk_widget_destroy(cover);
}

GtkWidget* add_button(GtkWidget* row, GtkWidget* cover, const char* label, bool accepts)
{
    GtkWidget* button = gtk_button_new_with_label(label);
    g_object_set_data(G_OBJECT(button), "cover", cover);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer accepted) {
        finish(static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(clicked), "cover")), GPOINTER_TO_INT(accepted) != 0);
    }),
        GINT_TO_POINTER(accepts ? 1 : 0));
    gtk_box_pack_end(GTK_BOX(row), button, FALSE, FALSE, 0);
    return button;
}

struct Labels {
    const char* accept;
    const char* decline; // none for an alert
};

Labels labels_for(WebKitScriptDialogType type)
{
    switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return { "OK", nullptr };
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return { "Leave", "Stay" };
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_PROMPT: break;
    }
    return { "OK", "Cancel" };
}

// The message as the panel shows it, laid out in time that grows with its length
// only. Pango finds where to break a word longer than a line in time that grows with
// the square of the word's length (seconds for 50,000 characters, on the main loop),
// and a paragraph wider than about two million pixels in one line overflows its
// measures and is not broken at all. So an invisible break opportunity (a zero-width
// space) follows every kWordPiece characters without one, and a line break ends a
// paragraph at its first break opportunity past kParagraphPiece characters. A message
// longer than kShownCharacters is shown up to there, ending with an ellipsis: no one
// reads further, and laying out more would hold the window.
std::string shown_text(const char* text)
{
    constexpr char kZeroWidthSpace[] = "\u200B";
    // Stepping through characters needs valid UTF-8.
    char* valid = g_utf8_make_valid(text ? text : "", -1);
    std::string shown;
    long characters = 0;
    int in_word = 0;
    int in_paragraph = 0;
    for (const char* at = valid; *at; at = g_utf8_next_char(at)) {
        if (characters++ == kShownCharacters) {
            shown += "\u2026";
            break;
        }
        gunichar character = g_utf8_get_char(at);
        bool space = g_unichar_isspace(character);
        bool paragraph_full = in_paragraph >= kParagraphPiece;
        if (character == '\n' || (space && paragraph_full)) {
            shown += '\n';
            in_word = in_paragraph = 0;
            continue;
        }
        shown.append(at, g_utf8_next_char(at) - at);
        in_word = space ? 0 : in_word + 1;
        ++in_paragraph;
        if (in_word == kWordPiece) {
            shown += paragraph_full ? "\n" : kZeroWidthSpace;
            in_word = 0;
            if (paragraph_full)
                in_paragraph = 0;
        }
    }
    g_free(valid);
    return shown;
}

// A text view lays out its text while it is being placed and asks for its new height
// then, when GTK does not hear it: the area would stay one line high. Asked again once
// the placing is over, the area takes the text's height (within the window's).
void measure_again_when_laid_out(GtkWidget* view, GdkRectangle*, gpointer)
{
    int natural = 0;
    gtk_widget_get_preferred_height(view, nullptr, &natural);
    if (natural == GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "measured-height")))
        return;
    g_object_set_data(G_OBJECT(view), "measured-height", GINT_TO_POINTER(natural));
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer view) -> gboolean {
            gtk_widget_queue_resize(GTK_WIDGET(view));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(view), g_object_unref);
}

// The message in an area that scrolls once it is taller than the window leaves room
// for: the panel gets at most the window's size (never less than its minimum, which
// is small), and the area takes what the entry and the buttons leave. A text view,
// not a label: it draws only what shows, where a label of a long message would be
// a window taller than X allows, and a word of any length breaks between characters
// instead of widening the panel.
GtkWidget* message_area(const char* text)
{
    GtkWidget* message = gtk_text_view_new();
    std::string shown = shown_text(text);
    gtk_text_buffer_set_text(
        gtk_text_view_get_buffer(GTK_TEXT_VIEW(message)), shown.data(), static_cast<int>(shown.size()));
    gtk_text_view_set_editable(GTK_TEXT_VIEW(message), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(message), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(message), GTK_WRAP_WORD_CHAR);
    add_style(message, kMessageStyle);
    g_signal_connect_after(message, "size-allocate", G_CALLBACK(measure_again_when_laid_out), nullptr);

    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // The area's width follows the window's (fit_to_window); the text view's own width,
    // whatever it was laid out at last, never widens it.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    // A scroll bar that always shows tells that there is more to read; a short slider
    // keeps the area of a one-line message one line high.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    add_style(gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(scrolled)), kScrollbarStyle);
    gtk_container_add(GTK_CONTAINER(scrolled), message);
    return scrolled;
}

// Sets the message area's width for a window `window_width` wide: the width the message
// reads best at, or less in a narrow window. Done before GTK places the panel: a size
// asked for while it is being placed goes unheard.
void fit_to_window(GtkWidget* area, int window_width)
{
    int room = window_width - 2 * (kResizeBand + kPanelMargin + kPanelPadding + kPanelBorder);
    int width = std::clamp(room, kMessageMinWidth, kMessageWidth);
    int current = 0;
    gtk_widget_get_size_request(area, &current, nullptr);
    if (current != width)
        gtk_widget_set_size_request(area, width, -1);
}

gboolean on_window_configured(GtkWidget*, GdkEventConfigure* event, GtkWidget* area)
{
    fit_to_window(area, event->width);
    return FALSE;
}

// The cover of the newest question shown over the view, or null.
GtkWidget* open_question(GtkOverlay* overlay)
{
    GtkWidget* newest = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* child = children; child; child = child->next) {
        if (g_object_get_data(G_OBJECT(child->data), "question"))
            newest = GTK_WIDGET(child->data);
    }
    g_list_free(children);
    return newest;
}

bool is_enter(guint keyval)
{
    return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

// Runs before the window hands the key to the widget with the focus.
gboolean on_window_key(GtkWidget* window, GdkEventKey* key, GtkOverlay* overlay)
{
    GtkWidget* cover = open_question(overlay);
    if (!cover)
        return FALSE;
    GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(window));
    bool inside = focused && gtk_widget_is_ancestor(focused, cover);
    if (key->keyval == GDK_KEY_Escape) {
        finish(cover, false);
        return TRUE;
    }
    // A button of the panel that has the focus answers Enter itself (Cancel, after Tab).
    if (is_enter(key->keyval) && !(inside && GTK_IS_BUTTON(focused))) {
        finish(cover, true);
        return TRUE;
    }
    if (!inside)
        gtk_widget_grab_focus(question_of(cover).focus);
    return FALSE;
}

// Covers the page while a question is open, all but the band along the window's edges
// that resizes it: a click on the page behind the panel goes nowhere, so it neither
// takes the keyboard from the panel nor reaches the page once the question is
// answered. A light shade tells that the page waits.
GtkWidget* page_cover()
{
    GtkWidget* cover = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(cover), FALSE);
    gtk_widget_set_margin_start(cover, kResizeBand);
    gtk_widget_set_margin_end(cover, kResizeBand);
    gtk_widget_set_margin_top(cover, kResizeBand);
    gtk_widget_set_margin_bottom(cover, kResizeBand);
    g_signal_connect(cover, "button-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }), nullptr);
    g_signal_connect(cover, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
        cairo_paint(cr);
        return FALSE;
    }),
        nullptr);
    return cover;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, GtkOverlay* overlay)
{
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    GtkWidget* cover = page_cover();
    auto* question = new Question { webkit_script_dialog_ref(dialog) };
    g_object_set_data_full(G_OBJECT(cover), "question", question, free_question);

    GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_name(panel, "script-dialog");
    gtk_widget_set_halign(panel, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(panel, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(panel, kPanelMargin);
    gtk_widget_set_margin_end(panel, kPanelMargin);
    gtk_widget_set_margin_top(panel, kPanelMargin);
    gtk_widget_set_margin_bottom(panel, kPanelMargin);
    gtk_style_context_add_class(gtk_widget_get_style_context(panel), "script-dialog");
    add_style(panel, kPanelStyle);
    gtk_container_add(GTK_CONTAINER(cover), panel);

    GtkWidget* area = message_area(webkit_script_dialog_get_message(dialog));
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(overlay));
    fit_to_window(area, gtk_widget_get_allocated_width(window));
    g_signal_connect_object(window, "configure-event", G_CALLBACK(on_window_configured), area, GConnectFlags(0));
    gtk_box_pack_start(GTK_BOX(panel), area, TRUE, TRUE, 0);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        question->entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(question->entry), webkit_script_dialog_prompt_get_default_text(dialog));
        gtk_box_pack_start(GTK_BOX(panel), question->entry, FALSE, FALSE, 0);
    }
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    Labels labels = labels_for(type);
    GtkWidget* accept = add_button(row, cover, labels.accept, true);
    if (labels.decline)
        add_button(row, cover, labels.decline, false);
    gtk_box_pack_start(GTK_BOX(panel), row, FALSE, FALSE, 0);
    question->focus = question->entry ? question->entry : accept;

    gtk_overlay_add_overlay(overlay, cover);
    gtk_widget_show_all(cover);
    gtk_widget_grab_focus(question->focus);
    return TRUE;
}

} // namespace

// A question goes with the web process that asked it: the launcher page loaded afresh
// is not left covered by it.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, GtkOverlay* overlay)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* child = children; child; child = child->next) {
        if (child->data != static_cast<gpointer>(view))
            gtk_widget_destroy(GTK_WIDGET(child->data));
    }
    g_list_free(children);
}

void show_script_dialogs(ShellWindow& window, GtkOverlay* overlay)
{
    g_signal_connect(window.view, "script-dialog", G_CALLBACK(on_script_dialog), overlay);
    g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_window_key), overlay);
    g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), overlay);
}

} // namespace trelvo::shell
