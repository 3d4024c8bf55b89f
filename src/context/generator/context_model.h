// The build-time reading of the configuration file, the shell's command catalogue and
// the permission sets: parsed, checked and resolved into a model the emitter writes
// out as read-only C++ data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace trelvo::context {

struct VersionModel {
    uint64_t major { 0 };
    uint64_t minor { 0 };
    uint64_t patch { 0 };
    std::string pre_release;
    std::string build_metadata;
};

// Read from the configuration. Some settings exist only to be checked: the shell
// honours one value of them, and the configuration is refused with another.
struct WindowModel {
    std::string label;
    std::string title;
    std::string start_page;
    bool create_at_start { true };
    int width { 800 };
    int height { 600 };
    int min_width { 0 };
    int min_height { 0 };
    int max_width { 0 };
    int max_height { 0 };
    bool resizable { true };
    bool maximizable { true };
    bool minimizable { true };
    bool closable { true };
    bool decorations { true };
    bool visible { true };
    bool focus { true };
    bool fullscreen { false };
    bool maximized { false };
    bool transparent { false };
    bool always_on_top { false };
    bool skip_taskbar { false };
    bool file_drops_to_shell { true };
    bool zoom_hotkeys { false };
    bool incognito { false };
};

struct CapabilityModel {
    std::string identifier;
    std::vector<std::string> windows;
    bool local_pages_only { true };
    // The commands of every granted permission, in catalogue order, without repeats.
    std::vector<std::string> allowed_commands;
    std::vector<std::string> fs_allow;
    std::vector<std::string> fs_deny;
};

struct ContextModel {
    std::string product_name;
    std::string version_text;
    VersionModel version;
    std::string identifier;
    bool identifier_as_gtk_application_id { false };
    std::string package_name;
    std::string authors;
    std::string description;
    std::vector<WindowModel> windows;
    std::string content_security_policy;
    bool page_api_global { true };
    bool local_file_scheme { false };
    std::vector<std::string> capability_names;
    std::string page_sources;
    std::vector<std::string> assets;
    bool packaging_active { true };
    std::string window_icon_pixels;
    std::vector<std::string> packaging_icons;
};

struct CatalogueModel {
    std::vector<std::string> commands;
    // Permission name -> the commands it allows, in file order.
    std::vector<std::pair<std::string, std::vector<std::string>>> permissions;
};

// "MAJOR.MINOR.PATCH" with an optional "-pre.release" and "+build.metadata".
Result<VersionModel> parse_version(const std::string& text);

Result<ContextModel> parse_config(const std::string& json_text);
Result<CatalogueModel> parse_catalogue(const std::string& json_text);
// Resolves a permission set against the catalogue and the configured windows.
Result<CapabilityModel> parse_capability(
    const std::string& json_text, const CatalogueModel& catalogue, const std::vector<WindowModel>& windows);

} // namespace trelvo::context
