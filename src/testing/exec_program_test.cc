#include "testing/exec_program.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/captured_run.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::testing {
namespace {

// Runs `argv` with no environment, as the unprivileged user when `as_nobody`.
CapturedRun run(const std::string& program, std::vector<std::string> argv, bool as_nobody)
{
    return run_captured(program, std::move(argv), {}, as_nobody ? drop_to_nobody : std::function<void()>());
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
    CapturedRun ran = run(temp / "closed/echo", { "echo", "hello" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.output, "hello\n");
}

TEST_F(ExecProgram, TheProgramStartsWithoutTheDescriptorItWasOpenedBy)
{
    // Descriptor 3 is the first free one: the one exec_program took.
    CapturedRun ran = run("/bin/sh", { "sh", "-c", "test -e /proc/self/fd/3 && echo open || echo closed" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.output, "closed\n");
}

TEST_F(ExecProgram, RunsAScriptByItsPath)
{
    CapturedRun ran = run(temp / "open-script", { "open-script", "argument" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.output, "script argument\n");
}

TEST_F(ExecProgram, ARootScriptRunsByItsPath)
{
    CapturedRun ran = run(temp / "closed/script", { "script", "argument" }, false);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.output, "script argument\n");
}

TEST_F(ExecProgram, AMissingProgramEndsWithStatus127)
{
    CapturedRun ran = run(temp / "missing", { "missing" }, false);
    EXPECT_EQ(ran.exit_status, 127);
    EXPECT_EQ(ran.output, "");
}

TEST_F(ExecProgram, AProgramTheDroppedUserMayNotRunEndsWithStatus127)
{
    ASSERT_EQ(::chmod((temp / "closed/echo").c_str(), 0700), 0);
    CapturedRun ran = run(temp / "closed/echo", { "echo", "hello" }, true);
    EXPECT_EQ(ran.exit_status, 127);
    EXPECT_EQ(ran.output, "");
}

} // namespace
} // namespace trelvo::testing
