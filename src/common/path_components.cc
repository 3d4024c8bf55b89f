/*
 * Splits a path into the views between slashes, skipping empty ones.
 */
#include "common/path_components.h"

#include <algorithm>

namespace trelvo {

std::vector<std::string_view> path_components(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        // A missing slash counts as one at the end, so the last name is taken and start passes
        // size() to stop.
        std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

} // namespace trelvo
