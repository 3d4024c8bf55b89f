// The shell core's own commands: the server port, develop mode, the list of
// imported apps and the import of a bundle chosen in the open-file dialog.
#pragma once

#include "appdata/app_handle.h"
#include "common/result.h"
#include "importer/app_info.h"
#include "main/app_state.h"
#include "main/develop_mode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::main {

uint16_t get_server_port(const AppState& state);

// A copy: the record in the state is never moved out.
std::optional<DevelopMode> get_develop_mode(const AppState& state);

// The importer's listing of the apps directory (created when missing).
std::vector<importer::AppInfo> list_apps(const appdata::AppHandle& app);

// Imports the bundle at `path` as the page sent it; no event is sent either way.
Result<importer::AppInfo> import_zip(const appdata::AppHandle& app, const std::string& path);

} // namespace trelvo::main
