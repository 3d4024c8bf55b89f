/*
 * Runs a program to its end in a forked child whose standard output and error share one pipe, and
 * gives back everything written there as one string, with the exit status. The parent builds the
 * argument and environment arrays before the fork, reads the pipe to end of file, and then reaps
 * the child.
 */
#include "testing/captured_run.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/fd.h"
#include "testing/exec_program.h"

namespace trelvo::testing {

namespace {

// Builds the null-terminated char* array that exec takes, with pointers into `texts`; `texts` must
// outlive the array and must not be resized. For example, {"ls", "-l"} gives {ptr, ptr, nullptr}.
std::vector<char*> pointers_to(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

CapturedRun run_captured(const std::string& program, std::vector<std::string> argv,
    std::vector<std::string> environment, const std::function<void()>& before_exec)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    Fd read_end(ends[0]);
    Fd write_end(ends[1]);
    // Built in the parent before the fork, so the child does not allocate between fork and exec.
    std::vector<char*> arguments = pointers_to(argv);
    std::vector<char*> variables = pointers_to(environment);
    pid_t pid = ::fork();
    // The child points descriptors 1 and 2 at the one pipe, then closes everything from 3 up,
    // including both original pipe ends.
    if (pid == 0) {
        ::dup2(write_end.get(), STDOUT_FILENO);
        ::dup2(write_end.get(), STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        exec_program(program, arguments.data(), variables.data(), before_exec);
    }
    // The parent drops its write end, or read would never see end of file, which comes only once
    // every write end is closed.
    write_end.reset();
    CapturedRun run;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    // Retried when a signal interrupts waitpid; a child ended by a signal leaves exit_status
    // empty.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    return run;
}

void drop_to_nobody()
{
    // Supplementary groups and the group are changed before the user id, while the process still
    // has the privilege that setuid gives up.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(126);
}

} // namespace trelvo::testing
