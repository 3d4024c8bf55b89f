/*
 * Starts test children: Child::start makes pipes and an optional log file before the fork, the
 * child wires them to descriptors 1 and 2 and runs a function, and the parent keeps the reading
 * ends to poll. A Child owns the pid, the captured ends, buffered standard output and the reaped
 * status. stop and send_signal act only while no status is recorded, and stop runs from the
 * destructor and from move assignment. PreparedCommand finds the program and builds the exec
 * arrays in the parent; start_program and run_program combine it with Child.
 */
#include "testing/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "testing/exec_program.h"

// The process's own environment, which PreparedCommand copies.
extern char** environ;

namespace trelvo::testing {

namespace {

// In the child: puts the pipe's writing end at descriptor `target`, or closes `target`.
void place(int target, Stdio mode, const Pipe& pipe)
{
    // dup2 gives the copy no close-on-exec flag, while the pipe's originals keep theirs, so only
    // descriptor `target` survives an exec; a failed dup2 ends the child with 126.
    if (mode == Stdio::inherited)
        return;
    if (mode == Stdio::closed) {
        ::close(target);
        return;
    }
    if (::dup2(pipe.write_end.get(), target) < 0)
        ::_exit(126);
}

// The log file at `path`, created or truncated; opened before the fork, so that it is
// there as soon as the child is.
Fd open_log(const std::string& path)
{
    if (path.empty())
        return Fd();
    Fd log(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // The test fails, but start picks the modes from log_path, not from this Fd, so the child then
    // writes to the test runner's own streams.
    if (!log)
        ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return log;
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds timeout)
{
    return std::chrono::steady_clock::now() + timeout;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline already past gives 0, which poll treats as an immediate check.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Appends what is readable on `fd` now; false at its end.
bool drain(Fd& fd, std::string& into)
{
    char buffer[4096];
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR)
        return true;
    // End of file or an error closes the descriptor, which ends the callers' loops on m_out and
    // m_err.
    if (count <= 0) {
        fd.reset();
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(count));
    return true;
}

// The file `name` names: a path as it stands, a bare name as the shell finds it in
// PATH (the first executable regular file), or the name itself when none is found.
std::string find_program(const std::string& name)
{
    // A slash anywhere, as in "./tool" or "bin/tool", makes the name a path used as given.
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = ::getenv("PATH");
    std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= lets a trailing colon yield a last empty entry, taken as ".": "/bin:" tries /bin,
    // then ".".
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        std::string directory = directories.substr(start, end - start);
        std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
        struct stat status;
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)
            && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

// Pointers into `texts`, null-terminated. PreparedCommand holds both vectors and cannot be copied,
// so the two stay together.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

Child Child::start(const ChildSetup& setup, const std::function<void()>& in_child)
{
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    Fd log = open_log(setup.log_path);
    // A log path overrides both modes: the child copies the log onto 1 and 2, and place then
    // leaves them alone.
    Stdio out_mode = setup.log_path.empty() ? setup.out : Stdio::inherited;
    Stdio err_mode = setup.log_path.empty() ? setup.err : Stdio::inherited;
    // With no reader left, the child's first write fails with a broken pipe.
    if (out_mode == Stdio::broken_pipe)
        out.read_end.reset();
    if (err_mode == Stdio::broken_pipe)
        err.read_end.reset();
    Child child;
    child.m_group = setup.own_process_group;
    child.m_stop_grace = setup.stop_grace;
    pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        // 127 << 8 is the wait status of exit(127); with m_pid still -1, the child reads as
        // already ended, and stop does nothing.
        child.m_status = 127 << 8;
        return child;
    }
    if (pid == 0) {
        // The child's pid becomes its group id, which stop signals as -m_pid.
        if (setup.own_process_group)
            ::setpgid(0, 0);
        if (log && (::dup2(log.get(), STDOUT_FILENO) < 0 || ::dup2(log.get(), STDERR_FILENO) < 0))
            ::_exit(126);
        place(STDOUT_FILENO, out_mode, out);
        place(STDERR_FILENO, err_mode, err);
        if (setup.only_standard_descriptors)
            ::close_range(3, ~0U, 0);
        // _exit, not a return, keeps the forked copy from running on in the test runner's code.
        in_child();
        ::_exit(0);
    }
    child.m_pid = pid;
    // Only captured modes keep their reading end; the rest close with the local Pipes, so the
    // parent holds no write end and its reads reach end of file.
    if (out_mode == Stdio::captured)
        child.m_out = std::move(out.read_end);
    if (err_mode == Stdio::captured)
        child.m_err = std::move(err.read_end);
    return child;
}

// The moved-from Child keeps pid -1 and no status, so its destructor's stop does nothing.
Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_group(other.m_group)
    , m_stop_grace(other.m_stop_grace)
    , m_out(std::move(other.m_out))
    , m_err(std::move(other.m_err))
    , m_out_buffer(std::move(other.m_out_buffer))
    , m_status(std::exchange(other.m_status, std::nullopt))
{
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        // The child this object held is stopped and reaped before it is replaced.
        stop();
        m_pid = std::exchange(other.m_pid, -1);
        m_group = other.m_group;
        m_stop_grace = other.m_stop_grace;
        m_out = std::move(other.m_out);
        m_err = std::move(other.m_err);
        m_out_buffer = std::move(other.m_out_buffer);
        m_status = std::exchange(other.m_status, std::nullopt);
    }
    return *this;
}

Child::~Child()
{
    stop();
}

void Child::stop()
{
    if (m_pid <= 0 || m_status)
        return;
    // With a group, kill(-pid) reaches every member; the leader is also signalled by its pid.
    auto signal_all = [&](int signal) {
        if (m_group)
            ::kill(-m_pid, signal);
        ::kill(m_pid, signal);
    };
    // Only while the child is not yet reaped does its id (and its group's) stay its own.
    if (m_stop_grace.count() > 0) {
        signal_all(SIGTERM);
        // A child that leaves within the grace has been reaped by exits_within and needs no
        // SIGKILL.
        if (exits_within(m_stop_grace))
            return;
    }
    signal_all(SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_status = status;
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout)
{
    auto deadline = deadline_after(timeout);
    for (;;) {
        // Buffered lines come first, so lines read together go out one per call: the buffer "a\nb"
        // gives "a" and keeps "b".
        std::size_t end = m_out_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_out_buffer.substr(0, end);
            m_out_buffer.erase(0, end + 1);
            return line;
        }
        // After end of output, a last piece without an LF stays in the buffer, where wait picks it
        // up.
        if (!m_out)
            return std::nullopt;
        pollfd entry { m_out.get(), POLLIN, 0 };
        // Each poll waits only until the shared deadline, so partial data does not restart the
        // time-out.
        int ready = ::poll(&entry, 1, milliseconds_until(deadline));
        if (ready == 0)
            return std::nullopt;
        if (ready > 0)
            drain(m_out, m_out_buffer);
    }
}

std::string Child::read_error_for(std::chrono::milliseconds window)
{
    std::string received;
    auto deadline = deadline_after(window);
    // Stops at the window's end or when drain closes m_err at end of stream; what is read here is
    // not kept for wait.
    while (m_err) {
        int left = milliseconds_until(deadline);
        if (left == 0)
            break;
        pollfd entry { m_err.get(), POLLIN, 0 };
        if (::poll(&entry, 1, left) > 0)
            drain(m_err, received);
    }
    return received;
}

bool Child::exits_within(std::chrono::milliseconds timeout)
{
    auto deadline = deadline_after(timeout);
    // Checks with WNOHANG every 5 ms until the deadline; a time-out of zero makes one check, which
    // is what running() relies on.
    while (!m_status) {
        int status;
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(5000);
    }
    return true;
}

std::optional<int> Child::exit_code_within(std::chrono::milliseconds timeout)
{
    if (!exits_within(timeout))
        return std::nullopt;
    // For example, exit(3) gives 3, and SIGKILL (9) gives 137.
    return WIFEXITED(*m_status) ? WEXITSTATUS(*m_status) : 128 + WTERMSIG(*m_status);
}

void Child::send_signal(int signal)
{
    // Signals the child itself, not its group, and only before it is reaped.
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, signal);
}

Finished Child::wait(std::chrono::milliseconds timeout)
{
    Finished finished;
    // Output that read_line buffered but did not hand out comes first.
    finished.out = std::move(m_out_buffer);
    auto deadline = deadline_after(timeout);
    while (m_out || m_err) {
        pollfd entries[2];
        int count = 0;
        if (m_out)
            entries[count++] = { m_out.get(), POLLIN, 0 };
        if (m_err)
            entries[count++] = { m_err.get(), POLLIN, 0 };
        int ready = ::poll(entries, static_cast<nfds_t>(count), milliseconds_until(deadline));
        if (ready == 0) {
            // The test fails, the child is killed, and the deadline is renewed, so the streams are
            // still read to their end.
            ADD_FAILURE() << "the child did not finish in time";
            ::kill(m_pid, SIGKILL);
            deadline = deadline_after(timeout);
            continue;
        }
        // An open m_out is always entries[0]; m_err is the last entry, index 0 when it is alone.
        // POLLHUP is included so that a closed pipe is drained to end of file.
        if (m_out && (entries[0].revents & (POLLIN | POLLHUP)))
            drain(m_out, finished.out);
        int err_index = count - 1;
        if (m_err && (entries[err_index].revents & (POLLIN | POLLHUP)))
            drain(m_err, finished.err);
    }
    // The streams can close before the child ends, so it is reaped here; a child that does not end
    // in time is killed and waited for once more.
    if (!m_status && !exits_within(timeout)) {
        ADD_FAILURE() << "the child did not end in time";
        ::kill(m_pid, SIGKILL);
        exits_within(timeout);
    }
    if (m_status && WIFEXITED(*m_status))
        finished.exit_status = WEXITSTATUS(*m_status);
    if (m_status && WIFSIGNALED(*m_status))
        finished.signal = WTERMSIG(*m_status);
    return finished;
}

Pipe make_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        ADD_FAILURE() << "pipe2 failed";
    return { Fd(ends[0]), Fd(ends[1]) };
}

void become_user(uid_t id)
{
    // The group changes come before setuid, while the process still has the privilege to make
    // them; any failure ends it with 126.
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
        ::_exit(126);
}

void become_unprivileged_user()
{
    become_user(65534);
}

PreparedCommand::PreparedCommand(Command command)
    : m_program(find_program(command.program))
    , m_directory(std::move(command.directory))
    , m_arguments(std::move(command.arguments))
{
    // Copies the environment without each name the command sets or removes, then appends the
    // values set: {"LANG": "C", "HOME": absent} drops the inherited LANG and HOME and adds LANG=C.
    for (char** entry = environ; *entry; ++entry) {
        std::string variable(*entry);
        if (!command.environment.contains(variable.substr(0, variable.find('='))))
            m_variables.push_back(std::move(variable));
    }
    for (const auto& [name, value] : command.environment) {
        if (value)
            m_variables.push_back(name + "=" + *value);
    }
    // Built last, once m_arguments and m_variables no longer grow, so the pointers stay valid.
    m_argv = pointers_to(m_arguments);
    m_envp = pointers_to(m_variables);
}

void PreparedCommand::exec(const std::function<void()>& before_exec) const
{
    // The directory is entered before exec_program, so a relative m_program is taken from there.
    if (!m_directory.empty() && ::chdir(m_directory.c_str()) != 0)
        ::_exit(127);
    exec_program(m_program, m_argv.data(), m_envp.data(), before_exec);
}

Child start_program(const Command& command, const ChildSetup& setup, const std::function<void()>& before_exec)
{
    PreparedCommand prepared(command);
    // in_child runs in the child, on its copy of the parent's memory, so the reference to the
    // local `prepared` holds there.
    return Child::start(setup, [&] { prepared.exec(before_exec); });
}

Result<std::string> run_program(const Command& command)
{
    Child child = start_program(command);
    // A program running past sixty seconds makes wait fail the test and kill it.
    Finished finished = child.wait(std::chrono::seconds(60));
    if (finished.exit_status == 0)
        return std::move(finished.out);
    std::string line;
    // The error names the command by its arguments joined with spaces, for example "ls -z failed
    // with status 2: ", followed by standard output and then standard error.
    for (const std::string& argument : command.arguments)
        line += (line.empty() ? "" : " ") + argument;
    std::string ending = finished.exit_status ? "status " + std::to_string(*finished.exit_status)
                                              : "signal " + std::to_string(finished.signal.value_or(0));
    return Error(line + " failed with " + ending + ": " + finished.out + finished.err);
}

Result<std::string> run_program(const std::vector<std::string>& argv)
{
    // argv[0] also serves as the program name looked up in PATH; front() requires argv not to be
    // empty.
    return run_program(Command { argv.front(), argv });
}

} // namespace trelvo::testing
