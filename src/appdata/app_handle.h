// The application handle: what storage and the shell commands ask of the running
// application (its per-user data directory), and the apps directory derived from it.
#pragma once

#include <string>

#include "common/result.h"

namespace trelvo::appdata {

class AppHandle {
public:
    virtual ~AppHandle() = default;
    // The per-user data directory, or the shell's error when there is none.
    virtual Result<std::string> data_dir() const = 0;
};

// The per-user data directory joined with "apps", created with every missing parent
// on every call; a creation failure is ignored and the path returned all the same.
// Without a data directory the program stops: "no app data directory available:
// <error>" on standard error and exit status 101, wherever it is called.
std::string apps_dir(const AppHandle& app);

} // namespace trelvo::appdata
