/*
 * Decides whether a path is a root or below it. Both must be absolute or both relative; then their
 * component lists, with "." names dropped, are compared as a prefix.
 */
#include "common/path_within.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/path_components.h"

namespace trelvo {

namespace {

bool is_absolute(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

std::vector<std::string_view> names(std::string_view path)
{
    std::vector<std::string_view> parts = path_components(path);
    std::erase(parts, std::string_view("."));
    return parts;
}

} // namespace

bool is_within(RootPath root, std::string_view path)
{
    if (is_absolute(root.path()) != is_absolute(path))
        return false;
    std::vector<std::string_view> root_names = names(root.path());
    std::vector<std::string_view> path_names = names(path);
    // For root "/" the list is empty, so every absolute path is within it.
    return root_names.size() <= path_names.size()
        && std::equal(root_names.begin(), root_names.end(), path_names.begin());
}

} // namespace trelvo
