// The names a path is made of, by its text alone.
#pragma once

#include <string_view>
#include <vector>

namespace trelvo {

// The components of `path` in order: "/a//b/" -> {"a", "b"}. Separators, repeated or
// at either end, leave no empty component; "." and ".." stay for the caller to judge.
// The views point into `path`.
std::vector<std::string_view> path_components(std::string_view path);

} // namespace trelvo
