/*
 * Builds ordered JSON objects, so keys come out in the order they are set, then dumps them
 * compactly. The vector form wraps each entry's object in an array, in the given order and
 * unsorted.
 */
#include "fs/records.h"

#include <nlohmann/json.hpp>

namespace trelvo::fs {

namespace {

using Json = nlohmann::ordered_json;

Json json_of(const FsStat& stat)
{
    Json object = Json::object();
    object["is_directory"] = stat.is_directory;
    object["is_file"] = stat.is_file;
    object["size"] = stat.size;
    // An absent mtime is written as null rather than leaving the key out.
    object["mtime"] = stat.mtime ? Json(*stat.mtime) : Json(nullptr);
    return object;
}

Json json_of(const FsDirEntry& entry)
{
    Json object = Json::object();
    object["name"] = entry.name;
    object["is_directory"] = entry.is_directory;
    object["is_file"] = entry.is_file;
    return object;
}

// Names are valid UTF-8 when they come from a listing; replacing keeps dump() from
// throwing for any other caller.
std::string dump(const Json& json)
{
    // An indent of -1 gives output with no spaces or line breaks; ensure_ascii false keeps
    // non-ASCII characters as raw UTF-8.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::string to_json(const FsStat& stat)
{
    return dump(json_of(stat));
}

std::string to_json(const FsDirEntry& entry)
{
    return dump(json_of(entry));
}

std::string to_json(const std::vector<FsDirEntry>& entries)
{
    Json array = Json::array();
    for (const FsDirEntry& entry : entries)
        array.push_back(json_of(entry));
    return dump(array);
}

} // namespace trelvo::fs
