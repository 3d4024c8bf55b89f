// The application's one state value: registered once by the setup hook and only
// read afterwards, by get_server_port and get_develop_mode.
#pragma once

#include "main/develop_mode.h"

#include <cstdint>
#include <optional>

namespace trelvo::main {

struct AppState {
    // The local app server's port as its start returned it.
    uint16_t server_port { 0 };
    // Absent when develop mode is off.
    std::optional<DevelopMode> develop;
};

} // namespace trelvo::main
