/*
 * Finds an asset by binary search, which works only while entries are sorted by path; a near match
 * yields null.
 */
#include "context/asset_table.h"

#include <algorithm>

namespace trelvo::context {

const AssetEntry* AssetTable::find(std::string_view path) const
{
    auto entry = std::lower_bound(entries.begin(), entries.end(), path,
        [](const AssetEntry& candidate, std::string_view key) { return candidate.path < key; });
    if (entry == entries.end() || entry->path != path)
        return nullptr;
    return &*entry;
}

} // namespace trelvo::context
