// The compiled-in application context: identity, package information, the window
// descriptions, the permission sets resolved against the shell's command catalogue,
// the window icon, the shell's page-side script and the page assets.
// Every part refers to read-only data generated at build time; nothing is copied.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "context/asset_table.h"

namespace trelvo::context {

struct SemanticVersion {
    uint64_t major { 0 };
    uint64_t minor { 0 };
    uint64_t patch { 0 };
    std::string_view pre_release;
    std::string_view build_metadata;
};

struct PackageInfo {
    std::string_view name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

// One window as the configuration describes it. A maximum of 0 means no limit.
struct WindowConfig {
    std::string_view label;
    std::string_view title;
    std::string_view start_page;
    bool create_at_start { true };
    int width { 0 };
    int height { 0 };
    int min_width { 0 };
    int min_height { 0 };
    int max_width { 0 };
    int max_height { 0 };
    bool resizable { true };
    bool closable { true };
    bool decorations { true };
    bool visible { true };
    bool focus { true };
    bool fullscreen { false };
    bool maximized { false };
    bool always_on_top { false };
    bool skip_taskbar { false };
    bool incognito { false };
};

// A permission set resolved at build time: the shell commands it allows, the windows
// it applies to, and the paths the file-system commands may touch ("$DATA" names the
// per-user data directory; "$DATA/**" everything below it).
struct Capability {
    std::string_view identifier;
    std::span<const std::string_view> windows;
    // True: only pages served from the asset table get the grants.
    bool local_pages_only { true };
    std::span<const std::string_view> allowed_commands;
    std::span<const std::string_view> fs_allow;
    std::span<const std::string_view> fs_deny;
};

struct WindowIcon {
    int width { 0 };
    int height { 0 };
    // Straight RGBA, rows from the top, width * height * 4 bytes.
    std::span<const uint8_t> rgba;
};

// Everything of the context that is fixed when the program is built.
struct ContextData {
    std::string_view product_name;
    std::string_view version_text;
    SemanticVersion version;
    std::string_view identifier;
    PackageInfo package;
    std::span<const WindowConfig> windows;
    // The permission sets.
    std::span<const Capability> capabilities;
    WindowIcon window_icon;
    // The page API, with the placeholder "__TRELVO_CALL_KEY__" for the per-process key.
    std::string_view page_api_script;
    std::string_view page_sources;
    std::span<const std::string_view> packaging_icons;
    bool packaging_active { true };
    std::string_view config_dir;
};

struct AppContext {
    const ContextData* data { nullptr };
    AssetTable assets;
};

} // namespace trelvo::context

namespace trelvo::context {

// The context generated from the configuration, the permission set and the icon.
extern const context::ContextData kGeneratedContext;

// Assembles the context around the embedded asset table. Reads nothing at run time.
context::AppContext build_app_context(context::AssetTable assets);

} // namespace trelvo::context
