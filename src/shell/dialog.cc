// The open-file dialog of the dialog plugin: a native file chooser shown without a
// nested main loop; one file; each extension filter admits every letter case.
#include <nlohmann/json.hpp>

#include "shell/bridge.h"
#include "shell/call_message.h"
#include "shell/face/shell_errors.h"

namespace trelvo::shell {

namespace {

// "zip" -> "*.[zZ][iI][pP]": GTK's glob patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension)
{
    std::string pattern = "*.";
    for (char c : extension) {
        char lower = static_cast<char>(g_ascii_tolower(c));
        char upper = static_cast<char>(g_ascii_toupper(c));
        // Letters become a pair of both cases, the glob specials *, ?, [ and ] are bracketed so
        // they stand for themselves, and anything else is copied: "t?z" gives "*.[tT][?][zZ]".
        if (lower != upper)
            pattern += std::string("[") + lower + upper + "]";
        else if (c == '*' || c == '?' || c == '[' || c == ']')
            pattern += std::string("[") + c + "]";
        else
            pattern += c;
    }
    return pattern;
}

Result<void> add_filters(GtkFileChooser* chooser, const nlohmann::json& options)
{
    // Without a filters key the chooser stays unfiltered.
    if (!options.contains("filters"))
        return {};
    const nlohmann::json& filters = options["filters"];
    if (!filters.is_array())
        return Error(argument_error("dialog.open", "filters", "expected an array of {name, extensions}"));
    for (const nlohmann::json& filter : filters) {
        // One malformed entry fails the whole list; open_file_dialog then drops the dialog and
        // rejects the call.
        if (!filter.is_object() || !filter.contains("extensions") || !filter["extensions"].is_array())
            return Error(argument_error("dialog.open", "filters", "expected an array of {name, extensions}"));
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        std::string name
            = filter.contains("name") && filter["name"].is_string() ? filter["name"].get<std::string>() : "";
        gtk_file_filter_set_name(gtk_filter, name.c_str());
        for (const nlohmann::json& extension : filter["extensions"]) {
            // Extensions that are not strings are skipped without an error.
            if (extension.is_string())
                gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension.get<std::string>()).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
    return {};
}

void on_response(GtkNativeDialog* dialog, gint response, BridgeInvocation* call)
{
    // Takes back the ownership released to the signal in open_file_dialog, so the call is
    // destroyed after it has been answered here.
    std::unique_ptr<BridgeInvocation> owned(call);
    if (response == GTK_RESPONSE_ACCEPT) {
        char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        owned->resolve(file ? json_string(file) : "null");
        g_free(file);
    } else {
        // Cancelling or closing resolves with null rather than rejecting, the same as an accepted
        // dialog that returns no file name.
        owned->resolve("null");
    }
    g_object_unref(dialog);
}

} // namespace

void open_file_dialog(std::unique_ptr<BridgeInvocation> call)
{
    // With exceptions off, malformed JSON gives a discarded value, which is neither null nor an
    // object and so is rejected below; absent arguments parse as "{}".
    nlohmann::json options = nlohmann::json::parse(call->args_json().value_or("{}"), nullptr, false);
    if (options.is_null())
        options = nlohmann::json::object();
    if (!options.is_object()) {
        call->reject(argument_error("dialog.open", "options", "expected an object"));
        return;
    }
    for (const char* flag : { "multiple", "directory" }) {
        // Only the boolean true is refused; any other value for these keys is ignored.
        if (options.contains(flag) && options[flag] == true) {
            call->reject(std::string("the open dialog chooses one file only: `") + flag + "` is not supported");
            return;
        }
    }
    std::string title
        = options.contains("title") && options["title"].is_string() ? options["title"].get<std::string>() : "";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), call->window().window, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
    auto filtered = add_filters(GTK_FILE_CHOOSER(dialog), options);
    if (!filtered) {
        g_object_unref(dialog);
        call->reject(filtered.error_text());
        return;
    }
    // The call's ownership rides in the signal's user data until on_response reclaims it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), call.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

} // namespace trelvo::shell
