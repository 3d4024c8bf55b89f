#include "zip/safe_path.h"

namespace trelvo::zip {

std::optional<std::string> safe_relative_path(std::string_view stored_name)
{
    if (stored_name.find('\0') != std::string_view::npos || stored_name.starts_with('/'))
        return std::nullopt;
    long depth = 0;
    std::size_t start = 0;
    while (start <= stored_name.size()) {
        std::size_t slash = stored_name.find('/', start);
        if (slash == std::string_view::npos)
            slash = stored_name.size();
        std::string_view component = stored_name.substr(start, slash - start);
        if (component == "..") {
            if (--depth < 0)
                return std::nullopt;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return std::string(stored_name);
}

bool names_directory(std::string_view stored_name)
{
    return stored_name.ends_with('/') || stored_name.ends_with('\\');
}

} // namespace trelvo::zip
