/*
 * Refuses paths that hold a NUL byte before they reach C, and joins two paths with one separator
 * between them.
 */
#include "common/sys_path.h"

namespace trelvo {

Result<const char*> c_path(const std::string& path)
{
    if (has_nul(path))
        return Error(kNulInPathMessage);
    return path.c_str();
}

std::string join_path(std::string_view base, std::string_view tail)
{
    if (!tail.empty() && tail.front() == '/')
        return std::string(tail);
    std::string joined(base);
    // An empty base gets no slash, so join_path("", "b") is "b".
    if (!joined.empty() && joined.back() != '/')
        joined += '/';
    joined += tail;
    return joined;
}

} // namespace trelvo
