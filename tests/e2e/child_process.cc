/*
 * Starts, watches and stops the programs the end-to-end tests run. ChildProcess::start forks a
 * child with a merged environment and a log file for its output. The child leads its own process
 * group, and stop signals that group and then the process before reaping it. wait_for_exit polls
 * waitpid and caches the status, which running and stop rely on. run_program also forks, but reads
 * the child's standard output through a pipe until end of file and then reaps it.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"
#include "common/os_error.h"

extern char** environ;

namespace trelvo::e2e {
namespace {

// Pointers into the strings of `argv` plus the terminating null that execve and execvp expect;
// they stay valid only while `argv` lives unchanged.
std::vector<char*> c_argv(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Result<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment,
    const std::string& log_path)
{
    // O_CLOEXEC closes this descriptor on exec, but the dup2 copies on standard output and error
    // do not carry the flag, so they survive.
    int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0)
        return os_error(errno);
    Fd log_fd(log);
    auto arguments = c_argv(argv);
    std::vector<std::string> variables;
    // Keeps each inherited variable that `environment` does not name; with HOME given, the
    // inherited HOME entry is dropped and the new one appended below, so each name appears once.
    for (char** variable = environ; *variable; ++variable) {
        std::string text = *variable;
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || text.starts_with(name + "=");
        if (!replaced)
            variables.push_back(text);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    auto environment_pointers = c_argv(variables);
    // Both pointer vectors are built before the fork, so the child only calls setpgid, dup2 and
    // execve.
    pid_t pid = ::fork();
    if (pid < 0)
        return os_error(errno);
    if (pid == 0) {
        // Its own process group, so that stopping it also stops what it started.
        ::setpgid(0, 0);
        ::dup2(log_fd.get(), STDOUT_FILENO);
        ::dup2(log_fd.get(), STDERR_FILENO);
        ::execve(arguments[0], arguments.data(), environment_pointers.data());
        ::_exit(127);
    }
    return ChildProcess(pid);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    // The self-move guard matters because stopping first would kill the very process being kept.
    if (this != &other) {
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_status = std::exchange(other.m_status, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess() { stop(); }

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout)
{
    // Once the process is reaped, its pid is gone and waitpid would fail, so the cached status
    // answers; a moved-from object answers nothing.
    if (m_status || m_pid < 0)
        return m_status;
    wait_until([&] {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_status.has_value();
    }, timeout);
    return m_status;
}

// A zero timeout makes exactly one waitpid poll.
bool ChildProcess::running() { return !wait_for_exit(std::chrono::milliseconds(0)); }

void ChildProcess::stop()
{
    if (m_pid < 0)
        return;
    // Only an unreaped process is signalled; -m_pid reaches the group the child set up, and the
    // direct kill reaches a child that has not yet called setpgid.
    if (!m_status) {
        ::kill(-m_pid, SIGTERM);
        ::kill(m_pid, SIGTERM);
        // It gets three seconds to exit after SIGTERM; then SIGKILL and a blocking waitpid reap it
        // so no zombie remains.
        if (!wait_for_exit(std::chrono::milliseconds(3000))) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    // An empty object makes a later stop, as from the destructor after a move assignment, do
    // nothing.
    m_pid = -1;
}

Result<std::string> run_program(const std::vector<std::string>& argv)
{
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        return os_error(errno);
    Fd read_end(pipe_ends[0]);
    Fd write_end(pipe_ends[1]);
    auto arguments = c_argv(argv);
    pid_t pid = ::fork();
    if (pid < 0)
        return os_error(errno);
    if (pid == 0) {
        ::dup2(write_end.get(), STDOUT_FILENO);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    // The parent's write end must close, or read never sees end of file because a writer is still
    // open.
    write_end = Fd();
    std::string output;
    char buffer[4096];
    while (true) {
        ssize_t count = ::read(read_end.get(), buffer, sizeof buffer);
        // An interrupted read is retried; zero or any other error ends the output.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        output.append(buffer, static_cast<size_t>(count));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // For example, a command that exits with status 1 gives "xdotool search failed with status 1:
    // " followed by its output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& argument : argv)
            command += (command.empty() ? "" : " ") + argument;
        return Error(command + " failed with status " + std::to_string(WEXITSTATUS(status)) + ": " + output);
    }
    return output;
}

} // namespace trelvo::e2e
