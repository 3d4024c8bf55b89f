// Forked children for tests: a function or a program run in a child process with its
// standard output and error captured (or closed, or a pipe nobody reads), so that
// exit statuses and exact messages can be checked, and so that a child can drop its
// user id without touching the test runner.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.h"

namespace trelvo::testing {

enum class Stdio {
    captured,    // a pipe read by the test
    closed,      // the descriptor is closed in the child
    broken_pipe, // a pipe whose reading end is already closed
};

struct ChildSetup {
    Stdio out { Stdio::captured };
    Stdio err { Stdio::captured };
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
    // _exit(0) if that returns. `in_child` may exec.
    static Child start(const ChildSetup& setup, const std::function<void()>& in_child);

    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    ~Child();

    pid_t pid() const { return m_pid; }

    // One line from the child's standard output, without its LF; absent at the end
    // of the output or when the time-out passes.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // What the child writes to its standard error during `window`, or until it closes
    // the stream; wait() answers only what comes after.
    std::string read_error_for(std::chrono::milliseconds window);

    // Whether the child has ended within `timeout` (it is then reaped by wait()).
    bool exits_within(std::chrono::milliseconds timeout);

    void send_signal(int signal);

    // Reads both streams to their end and reaps the child; a child that does not
    // end within the time-out is killed and the test fails.
    Finished wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    Child() = default;
    pid_t m_pid { -1 };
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

// Drops the calling process to the unprivileged user and group 65534; aborts on failure.
void become_unprivileged_user();

// A program and its argument vector (the program path first, which may differ from
// `program`), ready for exec in a child.
struct Command {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment_additions;
    // Runs `before_exec` (which may drop the user id: the program is opened first, so
    // it need not be reachable by that user), then replaces the child; exits with
    // status 127 when the exec fails.
    [[noreturn]] void exec(const std::function<void()>& before_exec = {}) const;
};

// The vectors that execve takes, built from a Command (and this process's
// environment) before forking, so that the child allocates nothing between its
// set-up (a memory limit, say) and the exec.
class PreparedCommand {
public:
    explicit PreparedCommand(Command command);
    PreparedCommand(const PreparedCommand&) = delete;
    PreparedCommand& operator=(const PreparedCommand&) = delete;
    // Runs `before_exec`, then replaces the child with the program as Command::exec does.
    [[noreturn]] void exec(const std::function<void()>& before_exec = {}) const;

private:
    Command m_command;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

} // namespace trelvo::testing
