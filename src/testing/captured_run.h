// For the tests of the test support itself: a program run to its end in a forked
// child through exec_program, its standard output and error captured together.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::testing {

struct CapturedRun {
    std::optional<int> exit_status; // absent when a signal ended the program
    std::string output;
};

// Runs `program` with `argv` and only the variables of `environment` ("NAME=value"),
// descriptors above 2 closed; `before_exec` runs in the child as exec_program says.
CapturedRun run_captured(const std::string& program, std::vector<std::string> argv,
    std::vector<std::string> environment = {}, const std::function<void()>& before_exec = {});

// Drops the calling process to user and group 65534 with no supplementary groups;
// leaves with status 126 when it cannot.
void drop_to_nobody();

} // namespace trelvo::testing
