// Removal of a directory with everything in it, depth first, through descriptors:
// each level is opened relative to the one above with O_NOFOLLOW, so a link is
// removed as a link and nothing outside the tree is reached, even if the tree
// changes while it is being removed.
#pragma once

#include <string>

#include "common/result.h"

namespace trelvo {

// Removes the directory `path` and its contents. The first failure ends the removal
// with the system's error text; what was removed before it stays removed. Its last
// name is opened without following a link, whatever slashes follow it: a link there,
// or "." or ".." there, is refused, never entered.
Result<void> remove_tree(const std::string& path);

// The same for the directory `name` (one name) inside the open directory `parent`.
Result<void> remove_tree_at(int parent, const std::string& name);

} // namespace trelvo
