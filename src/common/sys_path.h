// Paths handed to system calls. C strings end at the first NUL byte, so a path that
// holds one would silently name a shorter path: every system call takes its path
// through c_path, which refuses such a path instead.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace trelvo {

inline constexpr const char* kNulInPathMessage = "file name contained an unexpected NUL byte";

inline bool has_nul(std::string_view path)
{
    return path.find('\0') != std::string_view::npos;
}

// The path as a C string, or the error "file name contained an unexpected NUL byte".
// The pointer lives as long as `path`.
Result<const char*> c_path(const std::string& path);

// Joins two paths the way a file system does: `tail` is appended after one "/"; an
// absolute `tail` replaces `base`. An empty tail leaves base with a trailing "/".
std::string join_path(std::string_view base, std::string_view tail);

} // namespace trelvo
