/*
 * Runs a piece of a test in a forked child and brings back one string, which the child writes to
 * its captured standard output and the parent collects through Child::wait. run_as_nobody and
 * run_on_small_tmpfs put a set-up step before the body: dropping the user id, or mounting a
 * private tmpfs. A set-up error, an exception or an unclean end comes back as text that begins
 * with "child failed:".
 */
#include "testing/child_answer.h"

#include <errno.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "testing/child_process.h"

namespace trelvo::testing {

std::string run_in_child(const std::function<std::string()>& body)
{
    // The answer leaves the child on its standard output.
    Child child = Child::start({ Stdio::captured, Stdio::inherited }, [&] {
        std::string answer;
        // Nothing may leave the child but its answer: it must never go on running tests.
        try {
            answer = body();
        } catch (...) {
            answer = "child failed: exception";
        }
        const char* next = answer.data();
        std::size_t left = answer.size();
        // write may take only part; the loop advances by what was written and leaves with status 1
        // on an error or a zero write.
        while (left > 0) {
            ssize_t written = ::write(STDOUT_FILENO, next, left);
            if (written <= 0)
                _exit(1);
            next += written;
            left -= static_cast<std::size_t>(written);
        }
        _exit(0);
    });
    // A child still running after four minutes makes wait fail the test and kill it.
    Finished finished = child.wait(std::chrono::minutes(4));
    // For example, a child killed by SIGKILL gives "child failed: exit status -1, signal 9".
    if (finished.exit_status != 0)
        return "child failed: exit status " + std::to_string(finished.exit_status.value_or(-1)) + ", signal "
            + std::to_string(finished.signal.value_or(0));
    return finished.out;
}

std::string run_as_nobody(const std::function<std::string()>& body)
{
    return run_in_child([&]() -> std::string {
        become_unprivileged_user();
        return body();
    });
}

std::string run_on_small_tmpfs(const std::string& directory, std::size_t size, const std::function<std::string()>& body)
{
    return run_in_child([&]() -> std::string {
        // Mounts made in the new namespace must not reach the parent's.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "child failed: no mount namespace of its own: " + std::string(std::strerror(errno));
        // For example, size 1048576 gives "size=1048576,mode=0755"; tmpfs reads the size in bytes.
        std::string options = "size=" + std::to_string(size) + ",mode=0755";
        if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return "child failed: cannot mount a tmpfs: " + std::string(std::strerror(errno));
        return body();
    });
}

} // namespace trelvo::testing
