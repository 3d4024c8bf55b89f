// Writes the generated C++ sources: the context data and asset tables as constant
// data that stays in the program's read-only section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/generator/context_model.h"

namespace trelvo::context {

// A C++ string literal holding exactly `bytes` (split over lines; octal escapes).
std::string cpp_string_literal(std::string_view bytes);

struct ContextSources {
    ContextModel config;
    CatalogueModel catalogue;
    std::vector<CapabilityModel> capabilities;
    std::vector<uint8_t> window_icon_rgba;
    int window_icon_size { 32 };
    std::string page_api_script;
    std::string config_dir;
};

// The source that defines trelvo::context::kGeneratedContext.
std::string emit_context_source(const ContextSources& sources);

struct CompressedAsset {
    std::string path;
    std::vector<uint8_t> brotli;
};

// The source that defines `trelvo::context::<function_name>()` returning the table.
std::string emit_assets_source(const std::string& function_name, std::vector<CompressedAsset> assets);

} // namespace trelvo::context
