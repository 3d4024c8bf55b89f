// Shows alert, confirm, prompt and leave-page questions of the window's pages as a
// panel of our own over the web view. WebKit's own dialog is titled with the web
// view's address, the launcher page's, whichever frame asked, so a hosted app could
// ask for a password in the launcher's name; the panel has no title at all and shows
// only the page's message. It is part of the window, not a window of its own: it
// grabs nothing, and closing the window always works, also while a page asks one
// question after another.
#include <memory>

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

// One question on screen: the dialog WebKit waits on until it is closed.
struct Question {
    WebKitScriptDialog* dialog;
    GtkWidget* entry { nullptr };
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

Question& question_of(GtkWidget* panel)
{
    return *static_cast<Question*>(g_object_get_data(G_OBJECT(panel), "question"));
}

void finish(GtkWidget* panel, bool accepted)
{
    answer(question_of(panel), accepted);
    gtk_widget_destroy(panel);
}

GtkWidget* add_button(GtkWidget* row, GtkWidget* panel, const char* label, bool accepts)
{
    GtkWidget* button = gtk_button_new_with_label(label);
    g_object_set_data(G_OBJECT(button), "panel", panel);
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer accepted) {
        finish(static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(clicked), "panel")), GPOINTER_TO_INT(accepted) != 0);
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

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, GtkOverlay* overlay)
{
    WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    GtkWidget* panel = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_name(panel, "script-dialog");
    gtk_widget_set_halign(panel, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(panel, GTK_ALIGN_CENTER);
    GtkStyleContext* style = gtk_widget_get_style_context(panel);
    gtk_style_context_add_class(style, "script-dialog");
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kPanelStyle, -1, nullptr);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    auto* question = new Question { webkit_script_dialog_ref(dialog) };
    g_object_set_data_full(G_OBJECT(panel), "question", question, free_question);

    GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(dialog));
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_box_pack_start(GTK_BOX(panel), message, FALSE, FALSE, 0);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        question->entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(question->entry), webkit_script_dialog_prompt_get_default_text(dialog));
        g_signal_connect_swapped(
            question->entry, "activate", G_CALLBACK(+[](GtkWidget* panel) { finish(panel, true); }), panel);
        gtk_box_pack_start(GTK_BOX(panel), question->entry, FALSE, FALSE, 0);
    }
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    Labels labels = labels_for(type);
    GtkWidget* accept = add_button(row, panel, labels.accept, true);
    if (labels.decline)
        add_button(row, panel, labels.decline, false);
    gtk_box_pack_start(GTK_BOX(panel), row, FALSE, FALSE, 0);

    // Escape declines (an alert has only its one answer).
    gtk_widget_add_events(panel, GDK_KEY_PRESS_MASK);
    g_signal_connect(panel, "key-press-event",
        G_CALLBACK(+[](GtkWidget* pressed, GdkEventKey* key, gpointer) -> gboolean {
            if (key->keyval != GDK_KEY_Escape)
                return FALSE;
            finish(pressed, false);
            return TRUE;
        }),
        nullptr);

    gtk_overlay_add_overlay(overlay, panel);
    gtk_widget_show_all(panel);
    gtk_widget_grab_focus(question->entry ? question->entry : accept);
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
    g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), overlay);
}

} // namespace trelvo::shell
