/*
 * Turns the build-time JSON inputs into models. parse_config reads the configuration and
 * parse_catalogue the command catalogue. parse_capability reads a permission set and resolves it
 * against a catalogue and the configuration's windows, so the other two parses must come first.
 * Each parse first reads every member through ObjectReader objects that share one error string,
 * keeping only the first problem and refusing unknown members. Only then does it check meaning:
 * version syntax, window labels and sizes, settings the shell fixes, and references between files.
 */
#include "context/generator/context_model.h"

#include <algorithm>
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

namespace trelvo::context {

namespace {

using Json = nlohmann::json;

// Reads the members of one JSON object by name, remembering the first problem and
// refusing members it was never asked about (a misspelt key is an error, not a default).
class ObjectReader {
public:
    // A non-object is reported at once; later reads on it only record their key, and their own
    // complaints are dropped because the first error is kept.
    ObjectReader(const Json& object, std::string where, std::string* error)
        : m_object(object)
        , m_where(std::move(where))
        , m_error(error)
    {
        if (!m_object.is_object())
            fail(m_where + ": expected an object");
    }

    // Required by default: an absent required key is an error, while an absent optional one leaves
    // out as it was.
    void text(const char* key, std::string& out, bool required = true)
    {
        read(key, required, out, &Json::is_string, "a string");
    }
    // Flags are always optional, so an absent flag keeps the model's default.
    void flag(const char* key, bool& out) { read(key, false, out, &Json::is_boolean, "true or false"); }
    void number(const char* key, int& out)
    {
        read(key, false, out, &Json::is_number_integer, "an integer");
        // This check runs after the read, so it also covers a value left in place when the key is
        // absent or of the wrong kind.
        if (out < 0)
            fail(m_where + "." + key + ": expected a number of pixels, not a negative one");
    }
    void texts(const char* key, std::vector<std::string>& out, bool required = true)
    {
        // The key is marked seen first, so a wrong-kind member is reported once as wrong and not
        // again by finish as unknown.
        m_seen.insert(key);
        if (!m_object.is_object() || !m_object.contains(key)) {
            if (required)
                fail(m_where + ": missing \"" + key + "\"");
            return;
        }
        const Json& list = m_object.at(key);
        if (!list.is_array())
            return fail(m_where + "." + key + ": expected an array of strings");
        // Items are appended to out, which is not cleared first; reading stops at the first
        // non-string item, and the items before it stay.
        for (const Json& item : list) {
            if (!item.is_string())
                return fail(m_where + "." + key + ": expected an array of strings");
            out.push_back(item.get<std::string>());
        }
    }
    // Optional text that may also be null (read as empty).
    void nullable_text(const char* key, std::string& out)
    {
        m_seen.insert(key);
        // A null value is treated like an absent one, so out keeps its value; a non-object was
        // already reported by the constructor.
        if (m_object.is_object() && m_object.contains(key) && !m_object.at(key).is_null())
            read(key, false, out, &Json::is_string, "a string or null");
    }
    // A child is always required. The null return lets callers skip the nested reader; a present
    // child that is not an object is reported by that reader's constructor.
    const Json* child(const char* key)
    {
        m_seen.insert(key);
        if (!m_object.is_object() || !m_object.contains(key)) {
            fail(m_where + ": missing \"" + key + "\"");
            return nullptr;
        }
        return &m_object.at(key);
    }
    // Must come after every read of this object, because only keys read so far count as known.
    void finish()
    {
        if (!m_object.is_object())
            return;
        for (const auto& [key, value] : m_object.items()) {
            if (!m_seen.contains(key))
                fail(m_where + ": unknown member \"" + key + "\"");
        }
    }

private:
    template <typename T>
    void read(const char* key, bool required, T& out, bool (Json::*is_kind)() const noexcept, const char* kind)
    {
        m_seen.insert(key);
        if (!m_object.is_object() || !m_object.contains(key)) {
            if (required)
                fail(m_where + ": missing \"" + key + "\"");
            return;
        }
        const Json& value = m_object.at(key);
        if (!(value.*is_kind)())
            return fail(m_where + "." + key + ": expected " + kind);
        out = value.get<T>();
    }
    // Only the first failure is kept. The string is shared by every reader in one parse, so nested
    // objects and the top level end with a single error.
    void fail(std::string text)
    {
        if (m_error->empty())
            *m_error = std::move(text);
    }

    const Json& m_object;
    std::string m_where;
    std::string* m_error;
    std::set<std::string> m_seen;
};

// Turns the library's parse exception into an Error prefixed with what was parsed, for example
// "catalogue: " followed by the library's message.
Result<Json> parse_json(const std::string& text, const char* what)
{
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        return Error(std::string(what) + ": " + error.what());
    }
}

// Parses one numeric version part: digits only, with no sign, trailing text or overflow, and no
// leading zero unless the part is just "0". So "07" and "7a" are refused, while "0" and "10" pass.
// whole is used only in the message.
Result<uint64_t> parse_version_number(std::string_view text, const std::string& whole)
{
    uint64_t value = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    bool leading_zero = text.size() > 1 && text[0] == '0';
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || leading_zero)
        return Error("version \"" + whole + "\" is not MAJOR.MINOR.PATCH");
    return value;
}

// Accepts dot-separated identifiers of ASCII letters, digits and "-", none of them empty: "rc.1"
// passes, while ".rc", "rc..1" and "rc." fail.
bool is_identifier_list(std::string_view text)
{
    if (text.empty())
        return false;
    size_t start = 0;
    // start can equal size after a trailing dot; the loop then runs once more on an empty
    // identifier and fails. For "a.", start becomes 2 and end is 2.
    while (start <= text.size()) {
        size_t end = std::min(text.find('.', start), text.size());
        if (end == start)
            return false;
        for (char c : text.substr(start, end - start)) {
            bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!ok)
                return false;
        }
        start = end + 1;
    }
    return true;
}

// Reads every window member into the model, whose own defaults stay for absent flags and sizes;
// finish then rejects any other member.
void read_window(const Json& json, size_t index, WindowModel& window, std::string* error)
{
    ObjectReader reader(json, "windows[" + std::to_string(index) + "]", error);
    reader.text("label", window.label);
    reader.text("title", window.title);
    reader.text("start_page", window.start_page);
    reader.flag("create_at_start", window.create_at_start);
    reader.number("width", window.width);
    reader.number("height", window.height);
    reader.number("min_width", window.min_width);
    reader.number("min_height", window.min_height);
    reader.number("max_width", window.max_width);
    reader.number("max_height", window.max_height);
    reader.flag("resizable", window.resizable);
    reader.flag("maximizable", window.maximizable);
    reader.flag("minimizable", window.minimizable);
    reader.flag("closable", window.closable);
    reader.flag("decorations", window.decorations);
    reader.flag("visible", window.visible);
    reader.flag("focus", window.focus);
    reader.flag("fullscreen", window.fullscreen);
    reader.flag("maximized", window.maximized);
    reader.flag("transparent", window.transparent);
    reader.flag("always_on_top", window.always_on_top);
    reader.flag("skip_taskbar", window.skip_taskbar);
    reader.flag("file_drops_to_shell", window.file_drops_to_shell);
    reader.flag("zoom_hotkeys", window.zoom_hotkeys);
    reader.flag("incognito", window.incognito);
    reader.finish();
}

// A window label: letters, digits, "-", "/", ":" and "_", at least one.
bool is_window_label(std::string_view label)
{
    if (label.empty())
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '/'
            || c == ':' || c == '_';
    });
}

// Settings the shell builds in one way only. The configuration may state them, but
// only with the value the shell honours: an edit to another value is refused at build
// time rather than silently ignored.
struct FixedWindowSetting {
    const char* key;
    bool WindowModel::*field;
    bool honoured;
    const char* why;
};

// Each row gives the key as the configuration spells it, the field, the one value that passes, and
// the reason quoted when another value is refused.
constexpr FixedWindowSetting kFixedWindowSettings[] = {
    { "maximizable", &WindowModel::maximizable, true, "the page's titlebar can always maximise the window" },
    { "minimizable", &WindowModel::minimizable, true, "the page's titlebar can always minimise the window" },
    { "transparent", &WindowModel::transparent, false, "the shell paints the window opaque" },
    { "file_drops_to_shell", &WindowModel::file_drops_to_shell, true, "the shell always takes file drops itself" },
    { "zoom_hotkeys", &WindowModel::zoom_hotkeys, false, "the web view has no keyboard zoom" },
};

struct FixedSetting {
    const char* key;
    bool ContextModel::*field;
    bool honoured;
    const char* why;
};

// The "security." prefix names members of the security object; the key here is used only in the
// message.
constexpr FixedSetting kFixedSettings[] = {
    { "identifier_as_gtk_application_id", &ContextModel::identifier_as_gtk_application_id, false,
        "the shell runs without a GTK application id" },
    { "security.page_api_global", &ContextModel::page_api_global, true,
        "the shell always gives the page its API as a global object" },
    { "security.local_file_scheme", &ContextModel::local_file_scheme, false,
        "the shell has no scheme that serves local files" },
};

// The suggested value is the opposite of the given one, which is the honoured value, since a
// refusal comes only on a mismatch. For example, ("windows[0].transparent", true, why) gives "...
// is true, but the shell paints the window opaque; set it to false".
std::string refusal(const std::string& key, bool value, const char* why)
{
    return "configuration: " + key + " is " + (value ? "true" : "false") + ", but " + why + "; set it to "
        + (value ? "false" : "true");
}

// Returns the first mismatch in a fixed order: the top-level settings, then the content security
// policy, then each window in turn.
Result<void> check_fixed_settings(const ContextModel& model)
{
    for (const FixedSetting& setting : kFixedSettings) {
        if (model.*setting.field != setting.honoured)
            return Error(refusal(setting.key, model.*setting.field, setting.why));
    }
    if (!model.content_security_policy.empty())
        return Error("configuration: security.content_security_policy is set, but the shell sends the page no "
                     "content security policy; set it to null");
    for (size_t i = 0; i < model.windows.size(); ++i) {
        for (const FixedWindowSetting& setting : kFixedWindowSettings) {
            bool value = model.windows[i].*setting.field;
            if (value != setting.honoured)
                return Error(refusal("windows[" + std::to_string(i) + "]." + setting.key, value, setting.why));
        }
    }
    return {};
}

} // namespace

// Build metadata after "+" is split off before the pre-release after "-", because metadata may
// itself contain "-". With "1.2.3+build-5", searching for "-" first would cut inside the metadata.
// "1.2.3-rc.1+b" yields 1, 2 and 3, pre-release "rc.1" and metadata "b".
Result<VersionModel> parse_version(const std::string& text)
{
    VersionModel version;
    std::string_view rest = text;
    if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
        version.build_metadata = std::string(rest.substr(plus + 1));
        if (!is_identifier_list(version.build_metadata))
            return Error("version \"" + text + "\" has malformed build metadata");
        rest = rest.substr(0, plus);
    }
    if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!is_identifier_list(version.pre_release))
            return Error("version \"" + text + "\" has a malformed pre-release part");
        rest = rest.substr(0, dash);
    }
    // What remains needs exactly two dots. "1.2" has no second dot and fails here, while a third
    // dot lands in the patch text and fails there.
    size_t first = rest.find('.');
    size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    if (second == std::string_view::npos)
        return Error("version \"" + text + "\" is not MAJOR.MINOR.PATCH");
    auto major = parse_version_number(rest.substr(0, first), text);
    auto minor = parse_version_number(rest.substr(first + 1, second - first - 1), text);
    auto patch = parse_version_number(rest.substr(second + 1), text);
    for (const auto* part : { &major, &minor, &patch }) {
        if (!*part)
            return part->error();
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

// Works in two phases. Every member is read first against one shared error string, so only the
// first reading problem is reported; meaning is checked only after reading fully succeeds.
Result<ContextModel> parse_config(const std::string& json_text)
{
    auto json = parse_json(json_text, "configuration");
    if (!json)
        return json.error();
    ContextModel model;
    std::string error;
    ObjectReader top(*json, "configuration", &error);
    top.text("product_name", model.product_name);
    top.text("version", model.version_text);
    top.text("identifier", model.identifier);
    top.flag("identifier_as_gtk_application_id", model.identifier_as_gtk_application_id);
    if (const Json* package = top.child("package")) {
        ObjectReader reader(*package, "package", &error);
        reader.text("name", model.package_name);
        reader.text("authors", model.authors, false);
        reader.text("description", model.description, false);
        reader.finish();
    }
    if (const Json* windows = top.child("windows")) {
        // An empty or non-array windows member is refused, but, as with fail, only if no earlier
        // problem is on record.
        if (!windows->is_array() || windows->empty())
            error = error.empty() ? "configuration.windows: expected a non-empty array" : error;
        else
            for (size_t i = 0; i < windows->size(); ++i)
                read_window((*windows)[i], i, model.windows.emplace_back(), &error);
    }
    if (const Json* security = top.child("security")) {
        ObjectReader reader(*security, "security", &error);
        reader.nullable_text("content_security_policy", model.content_security_policy);
        reader.flag("page_api_global", model.page_api_global);
        reader.flag("local_file_scheme", model.local_file_scheme);
        reader.texts("capabilities", model.capability_names);
        reader.finish();
    }
    if (const Json* build = top.child("build")) {
        ObjectReader reader(*build, "build", &error);
        reader.text("page_sources", model.page_sources);
        reader.texts("assets", model.assets);
        reader.finish();
    }
    if (const Json* packaging = top.child("packaging")) {
        ObjectReader reader(*packaging, "packaging", &error);
        reader.flag("active", model.packaging_active);
        reader.text("window_icon_pixels", model.window_icon_pixels);
        reader.texts("icons", model.packaging_icons);
        reader.finish();
    }
    // Comes after all children, so every top-level key has been marked seen.
    top.finish();
    if (!error.empty())
        return Error("configuration: " + error);

    // version_text is known to be a string only once reading has succeeded, so it is parsed here.
    auto version = parse_version(model.version_text);
    if (!version)
        return Error("configuration: " + version.error_text());
    model.version = *version;
    std::set<std::string> labels;
    for (const WindowModel& window : model.windows) {
        if (!is_window_label(window.label))
            return Error("configuration: window label \"" + window.label + "\" is not a valid window name");
        if (!labels.insert(window.label).second)
            return Error("configuration: window label \"" + window.label + "\" is used twice");
        // A window may not start smaller than its minimum: width 600 with min_width 640 is
        // refused.
        if (window.min_width > window.width || window.min_height > window.height)
            return Error("configuration: window \"" + window.label + "\" is smaller than its minimum size");
    }
    // Fixed settings are checked last, so a label or size problem is reported before a refused
    // setting.
    TRY(check_fixed_settings(model));
    return model;
}

// commands is read before permissions because each permission's commands are looked up in it. A
// permission naming an unknown command is an error, and that command is left out of its entry.
Result<CatalogueModel> parse_catalogue(const std::string& json_text)
{
    auto json = parse_json(json_text, "catalogue");
    if (!json)
        return json.error();
    CatalogueModel catalogue;
    std::string error;
    ObjectReader top(*json, "catalogue", &error);
    std::string description;
    // Read into a local so that finish accepts the member; its value is not kept.
    top.text("description", description, false);
    top.texts("commands", catalogue.commands);
    // A missing permissions member was already reported by child, so the else branch keeps that
    // message; a present non-object gets its own message.
    if (const Json* permissions = top.child("permissions"); permissions && permissions->is_object()) {
        for (const auto& [name, commands] : permissions->items()) {
            // The entry is added before its commands are checked, so a permission with a bad list
            // still appears, holding only its known commands.
            auto& entry = catalogue.permissions.emplace_back(name, std::vector<std::string> {});
            if (!commands.is_array())
                error = "catalogue.permissions." + name + ": expected an array of command names";
            // A non-array is walked as an empty array, so one loop serves both cases.
            for (const Json& command : commands.is_array() ? commands : Json::array()) {
                bool known = command.is_string()
                    && std::find(catalogue.commands.begin(), catalogue.commands.end(), command.get<std::string>())
                        != catalogue.commands.end();
                if (!known && error.empty())
                    error = "catalogue.permissions." + name + ": " + command.dump()
                        + " is not a command of the catalogue";
                if (known)
                    entry.second.push_back(command.get<std::string>());
            }
        }
    } else if (error.empty()) {
        error = "catalogue.permissions: expected an object";
    }
    top.finish();
    if (!error.empty())
        return Error(error);
    return catalogue;
}

// Needs a parsed catalogue and the configuration's windows. After reading, it checks the pages
// mode, that every listed window exists, and that every file-system pattern is one of two accepted
// forms. It then unites the commands of all granted permissions and removes those of all denied
// ones. For example, grants giving {x, y} and {y, z} with a deny of {z} leave x and y, in
// catalogue order.
Result<CapabilityModel> parse_capability(
    const std::string& json_text, const CatalogueModel& catalogue, const std::vector<WindowModel>& windows)
{
    auto json = parse_json(json_text, "capability");
    if (!json)
        return json.error();
    CapabilityModel capability;
    std::string error;
    std::string description;
    // pages is read as plain text and checked after reading against its two allowed values.
    std::string pages;
    std::vector<std::string> grants;
    std::vector<std::string> deny;
    ObjectReader top(*json, "capability", &error);
    top.text("identifier", capability.identifier);
    top.text("description", description, false);
    top.texts("windows", capability.windows);
    top.text("pages", pages);
    top.texts("deny", deny, false);
    top.texts("grants", grants);
    if (const Json* scope = top.child("fs_scope")) {
        ObjectReader reader(*scope, "capability.fs_scope", &error);
        reader.texts("allow", capability.fs_allow);
        reader.texts("deny", capability.fs_deny, false);
        reader.finish();
    }
    top.finish();
    if (!error.empty())
        return Error(error);
    std::string where = "capability \"" + capability.identifier + "\": ";
    if (pages != "local" && pages != "any")
        return Error(where + "\"pages\" must be \"local\" or \"any\"");
    capability.local_pages_only = pages == "local";
    for (const std::string& window : capability.windows) {
        bool known
            = std::any_of(windows.begin(), windows.end(), [&](const WindowModel& w) { return w.label == window; });
        if (!known)
            return Error(where + "no window is labelled \"" + window + "\"");
    }
    for (const auto* list : { &capability.fs_allow, &capability.fs_deny }) {
        for (const std::string& pattern : *list) {
            // Only these two exact strings pass; any other pattern, even another path under $DATA,
            // is refused.
            if (pattern != "$DATA" && pattern != "$DATA/**")
                return Error(where + "file-system scope \"" + pattern + "\" is neither \"$DATA\" nor \"$DATA/**\"");
        }
    }
    // A set, so a command granted by several permissions is kept once.
    std::set<std::string> allowed;
    for (const std::string& grant : grants) {
        auto permission = std::find_if(catalogue.permissions.begin(), catalogue.permissions.end(),
            [&](const auto& entry) { return entry.first == grant; });
        if (permission == catalogue.permissions.end())
            return Error(where + "the catalogue has no permission \"" + grant + "\"");
        allowed.insert(permission->second.begin(), permission->second.end());
    }
    // Denials are applied after all grants, so a denied command is removed whichever permission
    // granted it and whatever the list order.
    for (const std::string& denied : deny) {
        auto permission = std::find_if(catalogue.permissions.begin(), catalogue.permissions.end(),
            [&](const auto& entry) { return entry.first == denied; });
        if (permission == catalogue.permissions.end())
            return Error(where + "the catalogue has no permission \"" + denied + "\"");
        for (const std::string& command : permission->second)
            allowed.erase(command);
    }
    // Walking the catalogue rather than the set gives the catalogue's order instead of the set's
    // sorted order.
    for (const std::string& command : catalogue.commands) {
        if (allowed.contains(command))
            capability.allowed_commands.push_back(command);
    }
    return capability;
}

} // namespace trelvo::context
