/*
 * Runs the engine binary as a child with given arguments, environment and standard streams;
 * serve_directory builds on launch_engine and returns once the engine's first output line has been
 * read.
 */
#include "engine/testing/engine_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "server/testing/raw_http.h"

namespace trelvo::engine::testing {

using namespace trelvo::testing;
using namespace trelvo::server::testing;

Child launch_engine(const EngineLaunch& launch)
{
    Command command { ENGINE_PATH, {}, launch.environment };
    // argv[0] is set apart from the executed path, so a test can give the engine any program name.
    command.arguments.push_back(launch.program_path.value_or(ENGINE_PATH));
    command.arguments.insert(command.arguments.end(), launch.arguments.begin(), launch.arguments.end());
    // The engine starts with descriptors 0 to 2 only, whatever the test runner left open.
    ChildSetup setup = launch.stdio;
    setup.only_standard_descriptors = true;
    return start_program(command, setup, launch.before_exec);
}

ServingEngine serve_directory(const std::string& directory,
    const std::map<std::string, std::optional<std::string>>& environment, const std::function<void()>& before_exec)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        uint16_t port = free_port();
        EngineLaunch launch({ "--port", std::to_string(port), "--dir", directory });
        launch.environment = environment;
        launch.before_exec = before_exec;
        Child child = launch_engine(launch);
        if (auto line = child.read_line())
            return { std::move(child), port, *line };
        Finished finished = child.wait();
        // Only a bind failure with the address-in-use code earns another port; any other start-up
        // failure fails the test at once.
        if (finished.err.find("(os error 98)") == std::string::npos) {
            ADD_FAILURE() << "the engine did not start: " << finished.err;
            break;
        }
    }
    // After the attempts run out, the result has port 0 and no announcement.
    return { Child::start({}, [] {}), 0, {} };
}

} // namespace trelvo::engine::testing
