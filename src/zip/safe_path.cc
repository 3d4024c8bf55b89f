/*
 * Accepts a stored name unchanged unless it holds a NUL, starts with "/" or climbs above the root,
 * counting depth component by component.
 */
#include "zip/safe_path.h"

#include "common/path_components.h"

namespace trelvo::zip {

std::optional<std::string> safe_relative_path(std::string_view stored_name)
{
    if (stored_name.find('\0') != std::string_view::npos || stored_name.starts_with('/'))
        return std::nullopt;
    long depth = 0;
    for (std::string_view component : path_components(stored_name)) {
        if (component == "..") {
            // A ".." at depth 0, as in "../up", is refused at once.
            if (--depth < 0)
                return std::nullopt;
        } else if (component != ".") {
            ++depth;
        }
    }
    return std::string(stored_name);
}

bool names_directory(std::string_view stored_name)
{
    return stored_name.ends_with('/') || stored_name.ends_with('\\');
}

} // namespace trelvo::zip
