// The setup hook: runs once when the application is up, before any command or
// web-view event, and prepares what the commands read.
#pragma once

#include "common/result.h"
#include "shell/face/shell_handle.h"

namespace trelvo::main {

// In this order: creates the apps directory (and sweeps what interrupted imports left
// beside it), starts the local app server on it, reads develop mode from the command
// line, and registers AppState. Never fails;
// a missing data directory or a server that cannot start ends the program.
Result<void> on_setup(shell::ShellHandle& app);

} // namespace trelvo::main
