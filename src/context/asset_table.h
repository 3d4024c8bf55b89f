// The embedded page assets: a read-only table from absolute path ("/index.html") to
// the asset's Brotli-compressed bytes, which stay in the program's read-only data.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace trelvo::context {

struct AssetEntry {
    std::string_view path;
    std::span<const uint8_t> brotli;
};

// A content-security hash of a script or style, for one page or for every page.
struct CspHash {
    std::string_view page;
    std::string_view hash;
};

struct AssetTable {
    // Sorted by path, so lookup is a binary search over exact keys.
    std::span<const AssetEntry> entries;
    std::span<const std::string_view> global_hashes;
    std::span<const CspHash> page_hashes;

    // The entry under exactly `path`, or null.
    const AssetEntry* find(std::string_view path) const;
};

} // namespace trelvo::context

namespace trelvo::context {

// The launcher page, its logo and its typeface, generated from the page sources.
context::AssetTable launcher_assets();

} // namespace trelvo::context
