// The real form of a path, as the system gives it: absolute, every symbolic link
// resolved, no "." or ".." left. The one caller of realpath(3).
#pragma once

#include <string>

#include "common/result.h"

namespace trelvo {

// The real form of `path`, which must exist; otherwise the system's error text
// ("<description> (os error <n>)"), or the NUL-byte message.
Result<std::string> real_path(const std::string& path);

// What realpath(3) answers for `path`: its real form with `error_number` 0, or an
// empty `real` and the error number it failed with (EINVAL for a NUL byte), for a
// caller that tells "missing" from every other failure.
struct RealPathLookup {
    std::string real;
    int error_number;
};
RealPathLookup look_up_real_path(const std::string& path);

} // namespace trelvo
