/*
 * Turns a bundle path into a display name and an app id. sanitize maps every code point of the
 * name to itself when it is an ASCII id character, else to "-". unique_id then appends a counter
 * to that stem until the result is neither develop mode's id nor the name of an existing entry.
 */
#include "importer/app_id.h"

#include <sys/stat.h>

#include "common/sys_path.h"
#include "common/text.h"
#include "common/utf8.h"

namespace trelvo::importer {

namespace {

// Only ASCII is kept, so every code point above it maps to "-".
bool is_id_character(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool exists(const std::string& path)
{
    auto c = c_path(path);
    struct stat info { };
    // A path that c_path rejects counts as nonexistent, so that id is free.
    return c && ::stat(*c, &info) == 0;
}

bool is_taken(const std::string& apps_dir, const std::string& id)
{
    return id == kDevelopId || exists(join_path(apps_dir, id));
}

} // namespace

std::string display_name(std::string_view zip_path)
{
    auto stem = file_stem(zip_path);
    if (!stem || !is_valid_utf8(*stem))
        return "app";
    return std::string(*stem);
}

std::string sanitize(std::string_view name)
{
    // Invalid UTF-8 never reaches here (the display name is valid); a stray byte
    // would still count as one character.
    std::string valid = utf8_lossy(name);
    std::string id;
    std::size_t position = 0;
    while (position < valid.size()) {
        // Advances by one whole code point, so a multi-byte character yields exactly one "-".
        char32_t c = next_code_point(valid, position);
        id += is_id_character(c) ? static_cast<char>(c) : '-';
    }
    return id.empty() ? "app" : id;
}

std::string unique_id(const std::string& apps_dir, const std::string& stem)
{
    std::string candidate = stem;
    // Counting starts at 2, and the suffix always goes on the plain stem: with "game" and "game-2"
    // taken, the answer is "game-3", never "game-2-2".
    for (std::uint64_t counter = 2; is_taken(apps_dir, candidate); ++counter)
        candidate = stem + "-" + std::to_string(counter);
    return candidate;
}

} // namespace trelvo::importer
