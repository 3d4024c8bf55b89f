/*
 * Runs the engine's steps in order (command line, served root, listener, announcement, accept
 * loop) and maps each way out to an exit status. A bad command line, an announcement that cannot
 * be printed, or the accept loop's result becomes a failure report and 101. A root or listener
 * error is printed as a message and gives 1.
 */
#include "engine/engine.h"

#include <stdlib.h>

#include "engine/accept_loop.h"
#include "engine/command_line.h"
#include "engine/failure_report.h"
#include "engine/process_start.h"
#include "engine/startup.h"

namespace trelvo::engine {

namespace {

constexpr int kStartupFailure = 1;
constexpr int kFailureReported = 101;

int report(const Error& failure)
{
    write_failure_report(kMainThread, failure.text());
    return kFailureReported;
}

// A start-up message ends the engine with status 1, or 101 when it cannot be written.
int stop_at_startup(Console& console, const Error& message)
{
    auto printed = console.print_error(message.text() + "\n");
    if (!printed)
        return report(printed.error());
    return kStartupFailure;
}

} // namespace

int run(const std::vector<std::string_view>& arguments, Console& console)
{
    auto settings = read_command_line(arguments);
    if (!settings)
        return report(settings.error());
    auto root = served_root(settings->directory);
    if (!root)
        return stop_at_startup(console, root.error());
    auto listener = open_listener(settings->port);
    if (!listener)
        return stop_at_startup(console, listener.error());
    if (auto printed = console.print(announcement(*root, settings->port)); !printed)
        return report(printed.error());
    return report(accept_loop(*listener, *root, console));
}

void engine_main(int argc, char** argv)
{
    prepare_process();
    // A non-positive argc gives an empty list instead of a negative length.
    std::vector<std::string_view> arguments(argv, argv + (argc > 0 ? argc : 0));
    Console console;
    int status = run(arguments, console);
    // ::exit does not destroy the local console, so its leftover output has to be written here.
    console.flush_at_exit();
    ::exit(status);
}

} // namespace trelvo::engine
