// The directory that holds a path, by the path's text alone, as dirname(1) answers
// it: trailing slashes are ignored, a name without a slash lies in ".", and "/" is
// its own parent.
#pragma once

#include <string>
#include <string_view>

namespace trelvo {

// "a/b/" -> "a", "a//b" -> "a", "/a" -> "/", "/" -> "/", "a" -> ".", "" -> ".".
std::string parent_path(std::string_view path);

} // namespace trelvo
