// The programs an end-to-end test starts beside itself (the X server, the window
// manager, the desktop program, a web server, a drag source), each started one way.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/wait_until.h"
#include "testing/x_display.h"

namespace trelvo::e2e {

// The shared test support (child processes, waiting, the X display) by its own names.
using namespace trelvo::testing;

// Starts `argv` (the program looked up in PATH) with `environment` changed, both its
// streams going to `log_path`. It leads a process group of its own; when its owner
// goes away it gets three seconds after SIGTERM before the whole group is killed.
Child start_in_background(const std::vector<std::string>& argv, const std::string& log_path,
    const std::map<std::string, std::optional<std::string>>& environment = {});

} // namespace trelvo::e2e
