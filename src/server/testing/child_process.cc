/*
 * Runs test code in forked children and collects their output. start makes the pipes and forks.
 * The child places the write ends on descriptors 1 and 2, and the parent keeps the read ends it
 * captures. read_line and read_error_for take output early. wait then drains both pipes to their
 * end, reaps the child, and starts its output with whatever read_line left buffered. Once a stream
 * ends or fails, drain resets its Fd, and that empty Fd ends every loop over it.
 */
#include "server/testing/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/exec_program.h"

extern char** environ;

namespace trelvo::testing {

namespace {

// In the child: puts `end` at descriptor `target`, or closes `target`.
void place(int target, Stdio mode, const Pipe& pipe)
{
    // Only the child calls this. A failed dup2 ends it with 126 before the test code runs.
    if (mode == Stdio::closed) {
        ::close(target);
        return;
    }
    if (::dup2(pipe.write_end.get(), target) < 0)
        ::_exit(126);
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::milliseconds timeout)
{
    return std::chrono::steady_clock::now() + timeout;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A passed deadline gives 0, so poll only checks and does not wait.
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Appends what is readable on `fd` now; false at its end.
bool drain(Fd& fd, std::string& into)
{
    char buffer[4096];
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    // An interrupted read keeps the descriptor open, and the caller's loop simply polls again.
    if (count < 0 && errno == EINTR)
        return true;
    // End of stream and read errors both close the descriptor.
    if (count <= 0) {
        fd.reset();
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(count));
    return true;
}

} // namespace

Child Child::start(const ChildSetup& setup, const std::function<void()>& in_child)
{
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    // With no reader left, the child's first write fails with a broken pipe.
    if (setup.out == Stdio::broken_pipe)
        out.read_end.reset();
    if (setup.err == Stdio::broken_pipe)
        err.read_end.reset();
    pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return Child();
    }
    // Every end of both pipes is close-on-exec, so an exec in the child keeps only the descriptors
    // that dup2 placed on 1 and 2.
    if (pid == 0) {
        place(STDOUT_FILENO, setup.out, out);
        place(STDERR_FILENO, setup.err, err);
        in_child();
        ::_exit(0);
    }
    Child child;
    // Read ends that are not captured are closed when out and err go out of scope here.
    child.m_pid = pid;
    if (setup.out == Stdio::captured)
        child.m_out = std::move(out.read_end);
    if (setup.err == Stdio::captured)
        child.m_err = std::move(err.read_end);
    return child;
}

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1))
    , m_out(std::move(other.m_out))
    , m_err(std::move(other.m_err))
    , m_out_buffer(std::move(other.m_out_buffer))
    , m_status(other.m_status)
{
}

Child::~Child()
{
    // A child that was never reaped is killed and reaped here, so no child outlives its test.
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        int status;
        ::waitpid(m_pid, &status, 0);
    }
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout)
{
    auto deadline = deadline_after(timeout);
    for (;;) {
        std::size_t end = m_out_buffer.find('\n');
        if (end != std::string::npos) {
            // Text after the first LF stays buffered for the next read_line or for wait.
            std::string line = m_out_buffer.substr(0, end);
            m_out_buffer.erase(0, end + 1);
            return line;
        }
        if (!m_out)
            return std::nullopt;
        pollfd entry { m_out.get(), POLLIN, 0 };
        // A failed poll falls through and loops again with the time that is left.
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
    while (!m_status) {
        int status;
        // WNOHANG keeps this from blocking, and the loop checks again every 5 ms until the
        // deadline.
        pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            // The saved status lets wait, send_signal and the destructor see that the child is
            // already reaped.
            m_status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(5000);
    }
    return true;
}

void Child::send_signal(int signal)
{
    if (m_pid > 0 && !m_status)
        ::kill(m_pid, signal);
}

Finished Child::wait(std::chrono::milliseconds timeout)
{
    Finished finished;
    // Output that read_line already took but did not return comes first.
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
        // On time-out the child is killed and the deadline starts over, so that the pipes can
        // still reach their end once the child is gone.
        if (ready == 0) {
            ADD_FAILURE() << "the child did not finish in time";
            ::kill(m_pid, SIGKILL);
            deadline = deadline_after(timeout);
            continue;
        }
        // POLLHUP counts too, so that a closed pipe reaches drain and has its end recorded.
        if (m_out && (entries[0].revents & (POLLIN | POLLHUP)))
            drain(m_out, finished.out);
        // The error entry comes last: it is at index 1 when both streams are open and at index 0
        // when only it is.
        int err_index = count - 1;
        if (m_err && (entries[err_index].revents & (POLLIN | POLLHUP)))
            drain(m_err, finished.err);
    }
    // Streams can end before the process does, so the child is waited for once more and killed if
    // it stays.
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

void become_unprivileged_user()
{
    gid_t group = 65534;
    // setgroups and setgid come first, because after setuid the process may no longer change its
    // groups.
    if (::setgroups(1, &group) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::abort();
}

void Command::exec(const std::function<void()>& before_exec) const
{
    // The vectors are built here, at call time.
    PreparedCommand(*this).exec(before_exec);
}

PreparedCommand::PreparedCommand(Command command)
    : m_command(std::move(command))
{
    // argv points into the strings of the PreparedCommand's own copy of the command. It has no
    // copy or move, so the pointers stay valid for its whole life.
    for (std::string& argument : m_command.arguments)
        m_argv.push_back(argument.data());
    m_argv.push_back(nullptr);
    // The additions go before this process's environment.
    for (std::string& entry : m_command.environment_additions)
        m_envp.push_back(entry.data());
    for (char** entry = environ; *entry; ++entry)
        m_envp.push_back(*entry);
    m_envp.push_back(nullptr);
}

void PreparedCommand::exec(const std::function<void()>& before_exec) const
{
    exec_program(m_command.program, m_argv.data(), m_envp.data(), before_exec);
}

} // namespace trelvo::testing
