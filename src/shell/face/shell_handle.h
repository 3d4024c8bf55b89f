// The application handle as the shell hands it to the program's code.
// The shell provides: data_dir() (the per-user data directory for the program's
// identifier), emit() to every page of the application, and its state registry.
#pragma once

#include "common/result.h"
#include "shell/face/state_registry.h"

#include <string>

namespace trelvo::shell {

class ShellHandle {
public:
    virtual ~ShellHandle() = default;

    // The per-user data directory for the program's identifier, or the shell's error
    // when there is none.
    virtual Result<std::string> data_dir() const = 0;

    // Sends the event `name` with `payload_json` (one JSON text, e.g. `{"id":"a","name":"A"}`
    // or `"some text"`) to the listeners of that name in every page of the application.
    // The error is the shell's own text when the event cannot be delivered.
    virtual Result<void> emit(const std::string& name, const std::string& payload_json) = 0;

    // The registry of state values; the setup hook registers into it, commands read it.
    virtual StateRegistry& states() = 0;
    virtual const StateRegistry& states() const = 0;
};

} // namespace trelvo::shell
