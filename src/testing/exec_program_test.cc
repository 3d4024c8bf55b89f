#include "testing/exec_program.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "common/fd.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::testing {
namespace {

void drop_to_nobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(126);
}

struct Ran {
    std::optional<int> exit_status;
    std::string out;
};

// Runs `argv` through exec_program in a forked child with its descriptors above 2
// closed and its standard output and error captured together.
Ran run(const std::string& program, std::vector<std::string> argv, bool as_nobody)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return {};
    }
    Fd read_end(ends[0]);
    Fd write_end(ends[1]);
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    char* no_environment[] = { nullptr };
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(write_end.get(), STDOUT_FILENO);
        ::dup2(write_end.get(), STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        exec_program(program, pointers.data(), no_environment, as_nobody ? drop_to_nobody : std::function<void()>());
    }
    write_end.reset();
    Ran ran;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ran.out.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        ran.exit_status = WEXITSTATUS(status);
    return ran;
}

// A temporary directory everyone may enter, holding "closed" (mode 0700, only its
// owner may enter it) with copies of a program and a script in it.
class ExecProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((temp / "closed").c_str(), 0700), 0);
        std::filesystem::copy_file("/bin/echo", temp / "closed/echo");
        write_file(temp / "closed/script", "#!/bin/sh\necho \"script $1\"\n");
        ASSERT_EQ(::chmod((temp / "closed/script").c_str(), 0755), 0);
        write_file(temp / "open-script", "#!/bin/sh\necho \"script $1\"\n");
        ASSERT_EQ(::chmod((temp / "open-script").c_str(), 0755), 0);
    }

    ScopedTempDir temp;
};

TEST_F(ExecProgram, RunsAProgramTheDroppedUserCannotReachByItsPath)
{
    Ran ran = run(temp / "closed/echo", { "echo", "hello" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "hello\n");
}

TEST_F(ExecProgram, TheProgramStartsWithoutTheDescriptorItWasOpenedBy)
{
    // Descriptor 3 is the first free one: the one exec_program took.
    Ran ran = run("/bin/sh", { "sh", "-c", "test -e /proc/self/fd/3 && echo open || echo closed" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "closed\n");
}

TEST_F(ExecProgram, RunsAScriptByItsPath)
{
    Ran ran = run(temp / "open-script", { "open-script", "argument" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "script argument\n");
}

TEST_F(ExecProgram, ARootScriptRunsByItsPath)
{
    Ran ran = run(temp / "closed/script", { "script", "argument" }, false);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "script argument\n");
}

TEST_F(ExecProgram, AMissingProgramEndsWithStatus127)
{
    Ran ran = run(temp / "missing", { "missing" }, false);
    EXPECT_EQ(ran.exit_status, 127);
    EXPECT_EQ(ran.out, "");
}

TEST_F(ExecProgram, AProgramTheDroppedUserMayNotRunEndsWithStatus127)
{
    ASSERT_EQ(::chmod((temp / "closed/echo").c_str(), 0700), 0);
    Ran ran = run(temp / "closed/echo", { "echo", "hello" }, true);
    EXPECT_EQ(ran.exit_status, 127);
    EXPECT_EQ(ran.out, "");
}

} // namespace
} // namespace trelvo::testing
