// Text rules shared by the listings, the importer, storage and the server: Unicode
// white space, the file-name extension, and the sort key of name listings.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelvo {

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// `valid_utf8` without white space at either end.
std::string_view trim_unicode_white_space(std::string_view valid_utf8);

// Splits valid UTF-8 at runs of Unicode white space; no empty words.
std::vector<std::string_view> split_unicode_white_space(std::string_view valid_utf8);

// The last component of a path, ignoring trailing "/" and "." components; absent for
// "/", "", "." and "..".
std::optional<std::string_view> file_name(std::string_view path);

// The text after the last "." of the file name. A name without ".", or whose only
// "." leads it (".zip"), has none; "a." has the empty extension; "..foo" has "foo".
std::optional<std::string_view> file_extension(std::string_view path);

// The file name without its extension (and without the dot before it).
std::optional<std::string_view> file_stem(std::string_view path);

// The full Unicode lowercase mapping of the root locale (final sigma included), as
// UTF-8: comparing these bytes compares the lowercased names code point by code point.
std::string sort_key(std::string_view utf8);

// Sorts stably by the sort key of each element's name; equal keys keep their order.
template <typename T, typename NameOf> void stable_sort_by_name(std::vector<T>& items, NameOf name_of)
{
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(sort_key(name_of(items[i])), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (auto& key : keys)
        sorted.push_back(std::move(items[key.second]));
    items = std::move(sorted);
}

} // namespace trelvo
