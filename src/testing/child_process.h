// Child processes for tests, started one way: a function or a program run in a forked
// child, its standard output and error captured (or closed, or a pipe nobody reads, or
// a log file), so that exit statuses and exact messages can be checked, and so that a
// child can drop its user id without touching the test runner. A child still running
// when its owner goes away is stopped and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::testing {

enum class Stdio {
    captured, // a pipe read by the test
    closed, // the descriptor is closed in the child
    broken_pipe, // a pipe whose reading end is already closed
    inherited, // the test runner's own
};

struct ChildSetup {
    Stdio out { Stdio::captured };
    Stdio err { Stdio::captured };
    // When not empty, standard output and error both go to this file (created or
    // truncated) and `out` and `err` are not used.
    std::string log_path {};
    // The child starts with descriptors 0 to 2 only, whatever the test runner has open.
    bool only_standard_descriptors { false };
    // The child leads a process group of its own, and stopping it stops the whole
    // group, so that what it started goes with it.
    bool own_process_group { false };
    // How long a child still running when its owner goes away may take to leave after
    // SIGTERM before it is killed; zero kills it at once.
    std::chrono::milliseconds stop_grace { 0 };
};

struct Finished {
    std::optional<int> exit_status; // absent when a signal ended the child
    std::optional<int> signal;
    std::string out;
    std::string err;
};

class Child {
public:
    // Forks; the child sets up its descriptors, then runs `in_child` and leaves with
    // _exit(0) if that returns. `in_child` may exec. A failed fork fails the test and
    // answers a child that has already ended.
    static Child start(const ChildSetup& setup, const std::function<void()>& in_child);

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return m_pid; }

    // One line from the child's standard output, without its LF; absent at the end
    // of the output or when the time-out passes.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // What the child writes to its standard error during `window`, or until it closes
    // the stream; wait() answers only what comes after.
    std::string read_error_for(std::chrono::milliseconds window);

    // Whether the child has ended within `timeout` (it is then reaped).
    bool exits_within(std::chrono::milliseconds timeout);
    // Once the child has ended within `timeout`: its exit status, or 128 + the signal
    // that ended it, as a shell reports it; nothing while it still runs.
    std::optional<int> exit_code_within(std::chrono::milliseconds timeout);
    bool running() { return !exits_within(std::chrono::milliseconds(0)); }

    void send_signal(int signal);

    // Reads the captured streams to their end and reaps the child; a child that does
    // not end within the time-out is killed and the test fails.
    Finished wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Ends a child that still runs as the set-up says (SIGTERM and a grace, then
    // SIGKILL) and reaps it.
    void stop();

private:
    Child() = default;
    pid_t m_pid { -1 };
    bool m_group { false };
    std::chrono::milliseconds m_stop_grace { 0 };
    Fd m_out;
    Fd m_err;
    std::string m_out_buffer;
    std::optional<int> m_status;
};

// A pipe whose two ends are close-on-exec.
struct Pipe {
    Fd read_end;
    Fd write_end;
};
Pipe make_pipe();

// Drops the calling process (a forked child) to user and group `id` with no
// supplementary groups; leaves with status 126 when it cannot.
void become_user(uid_t id);
// The same for the unprivileged user and group 65534.
void become_unprivileged_user();

// A program, its whole argument vector (argv[0] first, which may differ from
// `program`) and the changes to this process's environment it runs with.
struct Command {
    // A path, or a name looked up in PATH.
    std::string program;
    std::vector<std::string> arguments;
    // Variables set to a value, or removed when the value is absent.
    std::map<std::string, std::optional<std::string>> environment {};
    // When not empty, the child changes into this directory before the program is
    // opened, so a relative program path is taken from there; a directory it cannot
    // enter ends the child with status 127, as a program that cannot run does.
    std::string directory {};
};

// The vectors that execve takes, built from a Command before forking, so that the
// child allocates nothing between its set-up (a memory limit, say) and the exec.
class PreparedCommand {
public:
    explicit PreparedCommand(Command command);
    PreparedCommand(const PreparedCommand&) = delete;
    PreparedCommand& operator=(const PreparedCommand&) = delete;
    // In a forked child: enters the command's directory, runs `before_exec` (which may
    // drop the user id: the program is opened first, so it need not be reachable by that
    // user), then replaces the child with the program; exits with status 127 when the
    // directory cannot be entered or the exec fails.
    [[noreturn]] void exec(const std::function<void()>& before_exec = {}) const;

private:
    std::string m_program;
    std::string m_directory;
    std::vector<std::string> m_arguments;
    std::vector<std::string> m_variables;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

// Starts `command` in a child set up as `setup` says; `before_exec` runs in the child.
Child start_program(
    const Command& command, const ChildSetup& setup = {}, const std::function<void()>& before_exec = {});

// Runs `command` to its end and answers its standard output; an exit status other
// than 0, or a signal, is an error that carries the status and what the program wrote
// to both streams.
Result<std::string> run_program(const Command& command);
// The same for `argv`, the program looked up in PATH.
Result<std::string> run_program(const std::vector<std::string>& argv);

} // namespace trelvo::testing
