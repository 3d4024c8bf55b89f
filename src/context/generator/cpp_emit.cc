#include "context/generator/cpp_emit.h"

#include <algorithm>
#include <cstdio>

namespace trelvo::context {

namespace {

std::string bool_text(bool value)
{
    return value ? "true" : "false";
}

std::string string_view_list(const std::string& name, const std::vector<std::string>& items)
{
    // A zero-length array is not allowed; an empty list gets one unused element.
    std::string out = "constexpr std::string_view " + name + "[] = {";
    for (const std::string& item : items)
        out += "\n    " + cpp_string_literal(item) + "sv,";
    if (items.empty())
        out += "\"\"sv";
    out += "\n};\n";
    return out;
}

std::string span_of(const std::string& name, size_t count)
{
    return "std::span<const std::string_view>(" + name + ", " + std::to_string(count) + ")";
}

std::string byte_array(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // A character array initialised by a literal: fast to compile, one extra NUL byte.
    return "constexpr unsigned char " + name + "[" + std::to_string(bytes.size() + 1) + "] = "
        + cpp_string_literal(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) + ";\n";
}

std::string version_initialiser(const VersionModel& version)
{
    return "{ " + std::to_string(version.major) + ", " + std::to_string(version.minor) + ", "
        + std::to_string(version.patch) + ", " + cpp_string_literal(version.pre_release) + "sv, "
        + cpp_string_literal(version.build_metadata) + "sv }";
}

std::string window_initialiser(const WindowModel& w)
{
    std::string out = "    {\n";
    auto field = [&](const char* name, const std::string& value) {
        out += "        ." + std::string(name) + " = " + value + ",\n";
    };
    field("label", cpp_string_literal(w.label) + "sv");
    field("title", cpp_string_literal(w.title) + "sv");
    field("start_page", cpp_string_literal(w.start_page) + "sv");
    field("create_at_start", bool_text(w.create_at_start));
    field("width", std::to_string(w.width));
    field("height", std::to_string(w.height));
    field("min_width", std::to_string(w.min_width));
    field("min_height", std::to_string(w.min_height));
    field("max_width", std::to_string(w.max_width));
    field("max_height", std::to_string(w.max_height));
    field("resizable", bool_text(w.resizable));
    field("closable", bool_text(w.closable));
    field("decorations", bool_text(w.decorations));
    field("visible", bool_text(w.visible));
    field("focus", bool_text(w.focus));
    field("fullscreen", bool_text(w.fullscreen));
    field("maximized", bool_text(w.maximized));
    field("always_on_top", bool_text(w.always_on_top));
    field("skip_taskbar", bool_text(w.skip_taskbar));
    field("incognito", bool_text(w.incognito));
    out += "    },\n";
    return out;
}

} // namespace

std::string cpp_string_literal(std::string_view bytes)
{
    std::string out = "\"";
    size_t line = 0;
    for (unsigned char c : bytes) {
        if (line >= 100) {
            out += "\"\n\"";
            line = 0;
        }
        bool plain = c >= 0x20 && c < 0x7f && c != '\\' && c != '"' && c != '?';
        if (plain) {
            out += static_cast<char>(c);
            line += 1;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
            line += 4;
        }
    }
    out += "\"";
    return out;
}

std::string emit_context_source(const ContextSources& s)
{
    const ContextModel& c = s.config;
    std::string out = "// Generated from the configuration, the catalogue and the permission sets. Do not edit.\n"
                      "#include \"context/app_context.h\"\n\n"
                      "namespace trelvo::context {\n\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";
    out += string_view_list("kPackagingIcons", c.packaging_icons);
    for (size_t i = 0; i < s.capabilities.size(); ++i) {
        const CapabilityModel& capability = s.capabilities[i];
        std::string prefix = "kCapability" + std::to_string(i);
        out += string_view_list(prefix + "Windows", capability.windows);
        out += string_view_list(prefix + "Commands", capability.allowed_commands);
        out += string_view_list(prefix + "FsAllow", capability.fs_allow);
        out += string_view_list(prefix + "FsDeny", capability.fs_deny);
    }
    out += "constexpr context::Capability kCapabilities[] = {\n";
    for (size_t i = 0; i < s.capabilities.size(); ++i) {
        const CapabilityModel& capability = s.capabilities[i];
        std::string prefix = "kCapability" + std::to_string(i);
        out += "    { " + cpp_string_literal(capability.identifier) + "sv, "
            + span_of(prefix + "Windows", capability.windows.size()) + ", " + bool_text(capability.local_pages_only)
            + ", " + span_of(prefix + "Commands", capability.allowed_commands.size()) + ", "
            + span_of(prefix + "FsAllow", capability.fs_allow.size()) + ", "
            + span_of(prefix + "FsDeny", capability.fs_deny.size()) + " },\n";
    }
    out += "};\n";
    out += "constexpr context::WindowConfig kWindows[] = {\n";
    for (const WindowModel& window : c.windows)
        out += window_initialiser(window);
    out += "};\n";
    out += byte_array("kWindowIcon", s.window_icon_rgba);
    out += "constexpr std::string_view kPageApiScript = " + cpp_string_literal(s.page_api_script) + "sv;\n";
    out += "\n} // namespace\n\n";
    out += "extern constinit const context::ContextData kGeneratedContext = {\n";
    out += "    .product_name = " + cpp_string_literal(c.product_name) + "sv,\n";
    out += "    .version_text = " + cpp_string_literal(c.version_text) + "sv,\n";
    out += "    .version = " + version_initialiser(c.version) + ",\n";
    out += "    .identifier = " + cpp_string_literal(c.identifier) + "sv,\n";
    out += "    .package = { " + cpp_string_literal(c.product_name) + "sv, " + version_initialiser(c.version) + ", "
        + cpp_string_literal(c.authors) + "sv, " + cpp_string_literal(c.description) + "sv, "
        + cpp_string_literal(c.package_name) + "sv },\n";
    out += "    .windows = kWindows,\n";
    out += "    .capabilities = kCapabilities,\n";
    out += "    .window_icon = { " + std::to_string(s.window_icon_size) + ", " + std::to_string(s.window_icon_size)
        + ", std::span<const uint8_t>(kWindowIcon, " + std::to_string(s.window_icon_rgba.size()) + ") },\n";
    out += "    .page_api_script = kPageApiScript,\n";
    out += "    .page_sources = " + cpp_string_literal(c.page_sources) + "sv,\n";
    out += "    .packaging_icons = " + span_of("kPackagingIcons", c.packaging_icons.size()) + ",\n";
    out += "    .packaging_active = " + bool_text(c.packaging_active) + ",\n";
    out += "    .config_dir = " + cpp_string_literal(s.config_dir) + "sv,\n";
    out += "};\n\n} // namespace trelvo::context\n";
    return out;
}

std::string emit_assets_source(const std::string& function_name, std::vector<CompressedAsset> assets)
{
    std::sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    std::string out = "// Generated from the page sources. Do not edit.\n"
                      "#include \"context/asset_table.h\"\n\n"
                      "namespace trelvo::context {\n\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";
    for (size_t i = 0; i < assets.size(); ++i)
        out += byte_array("kAsset" + std::to_string(i), assets[i].brotli);
    out += "constexpr context::AssetEntry kEntries[] = {\n";
    for (size_t i = 0; i < assets.size(); ++i) {
        out += "    { " + cpp_string_literal(assets[i].path) + "sv, std::span<const uint8_t>(kAsset" + std::to_string(i)
            + ", " + std::to_string(assets[i].brotli.size()) + ") },\n";
    }
    out += "};\n\n} // namespace\n\n";
    out += "context::AssetTable " + function_name
        + "()\n{\n    return context::AssetTable { kEntries, {}, {} };\n}\n\n"
          "} // namespace trelvo::context\n";
    return out;
}

} // namespace trelvo::context
