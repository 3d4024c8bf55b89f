// The per-user data directory of an application identifier: XDG_DATA_HOME when it
// holds an absolute path, else ".local/share" below the home directory (HOME when it
// is not empty, else the password entry's home), joined with the identifier.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace trelvo::shell {

// The home directory of the user's password entry, or why there is none.
using PasswordHomeLookup = std::function<Result<std::string>()>;

// What the rule reads; absent means "not set".
struct DataDirSources {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    // Called only when neither variable decides the directory: reading the password
    // database opens files, and every storage command asks for the directory.
    PasswordHomeLookup password_home;
};

Result<std::string> data_dir_for(std::string_view identifier, const DataDirSources& sources);

// The sources of this process: its environment and its user's password entry.
DataDirSources process_data_dir_sources();

} // namespace trelvo::shell
