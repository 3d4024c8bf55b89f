// Directory creation with every missing parent, on raw system calls, so that the
// error numbers are the system's own: a file where a directory must stand is EEXIST,
// a file further up is ENOTDIR.
#pragma once

#include <string>

#include "common/result.h"

namespace trelvo {

// Creates `path` and every missing parent. An existing directory is success; any
// other failure is "<description> (os error <n>)", or the NUL-byte message.
Result<void> create_dir_all(const std::string& path);

} // namespace trelvo
