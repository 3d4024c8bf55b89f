// The real engine program in a child process, for black-box tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace trelvo::engine::testing {

struct EngineLaunch {
    EngineLaunch(std::vector<std::string> arguments)
        : arguments(std::move(arguments))
    {
    }
    std::vector<std::string> arguments; // after the program path
    std::optional<std::string> program_path; // argv[0], the binary's path by default
    std::map<std::string, std::optional<std::string>> environment; // as Command's
    trelvo::testing::ChildSetup stdio;
    std::function<void()> before_exec; // runs in the child (drop the user id, limits)
};

// Starts the engine program as `launch` says.
trelvo::testing::Child launch_engine(const EngineLaunch& launch);

// An engine serving `directory` on a free port, with its announcement read.
struct ServingEngine {
    trelvo::testing::Child child;
    uint16_t port;
    std::string announcement;
};

// Starts an engine on a port found free, trying another port when that one was
// taken meanwhile; fails the test when the engine does not announce itself.
// `before_exec` runs in the child as in EngineLaunch.
ServingEngine serve_directory(const std::string& directory,
    const std::map<std::string, std::optional<std::string>>& environment = {},
    const std::function<void()>& before_exec = {});

} // namespace trelvo::engine::testing
