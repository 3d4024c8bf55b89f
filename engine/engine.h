// The engine program: command line, start-up, then the accept loop for ever.
#pragma once

#include <string_view>
#include <vector>

#include "engine/console.h"

namespace trelvo::engine {

// Runs the engine and answers its exit status when it must end: 1 after the root
// or bind failure message, 101 after a failure report. It never ends otherwise.
// Everything it holds is released, in reverse order, before it returns.
int run(const std::vector<std::string_view>& arguments, Console& console);

// The whole program: process set-up, run, then the orderly exit (standard output
// written out once more, then exit with the status).
[[noreturn]] void engine_main(int argc, char** argv);

} // namespace trelvo::engine
