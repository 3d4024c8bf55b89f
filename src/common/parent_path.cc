/*
 * Computes a path's parent from its text alone, as dirname does.
 */
#include "common/parent_path.h"

namespace trelvo {

namespace {

std::string_view without_trailing_slashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

std::string parent_path(std::string_view path)
{
    path = without_trailing_slashes(path);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // A slash at index 0 is kept, so "/a" gives "/"; the second strip turns "a//b"'s "a/" into
    // "a".
    return std::string(without_trailing_slashes(path.substr(0, slash == 0 ? 1 : slash)));
}

} // namespace trelvo
