// The real form of a path, as the system gives it: absolute, every symbolic link
// resolved, no "." or ".." left. The one caller of realpath(3).
#pragma once

#include <string>

#include "common/result.h"

namespace trelvo {

// The real form of `path`, which must exist; otherwise the system's error text
// ("<description> (os error <n>)"), or the NUL-byte message.
Result<std::string> real_path(const std::string& path);

} // namespace trelvo
