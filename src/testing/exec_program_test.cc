#include "testing/exec_program.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "testing/child_process.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::testing {
namespace {

// Runs `argv` with descriptors 0 to 2 only, as the unprivileged user when `as_nobody`;
// answers how it ended and what it wrote to both streams.
Finished run(const std::string& program, std::vector<std::string> argv, bool as_nobody)
{
    ChildSetup setup;
    setup.only_standard_descriptors = true;
    Child child = start_program(
        { program, std::move(argv) }, setup, as_nobody ? become_unprivileged_user : std::function<void()>());
    Finished finished = child.wait();
    finished.out += finished.err;
    return finished;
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
    Finished ran = run(temp / "closed/echo", { "echo", "hello" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "hello\n");
}

TEST_F(ExecProgram, TheProgramStartsWithoutTheDescriptorItWasOpenedBy)
{
    // Descriptor 3 is the first free one: the one exec_program took.
    Finished ran = run("/bin/sh", { "sh", "-c", "test -e /proc/self/fd/3 && echo open || echo closed" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "closed\n");
}

TEST_F(ExecProgram, RunsAScriptByItsPath)
{
    Finished ran = run(temp / "open-script", { "open-script", "argument" }, true);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "script argument\n");
}

TEST_F(ExecProgram, ARootScriptRunsByItsPath)
{
    Finished ran = run(temp / "closed/script", { "script", "argument" }, false);
    EXPECT_EQ(ran.exit_status, 0);
    EXPECT_EQ(ran.out, "script argument\n");
}

TEST_F(ExecProgram, AMissingProgramEndsWithStatus127)
{
    Finished ran = run(temp / "missing", { "missing" }, false);
    EXPECT_EQ(ran.exit_status, 127);
    EXPECT_EQ(ran.out, "");
}

TEST_F(ExecProgram, AProgramTheDroppedUserMayNotRunEndsWithStatus127)
{
    ASSERT_EQ(::chmod((temp / "closed/echo").c_str(), 0700), 0);
    Finished ran = run(temp / "closed/echo", { "echo", "hello" }, true);
    EXPECT_EQ(ran.exit_status, 127);
    EXPECT_EQ(ran.out, "");
}

} // namespace
} // namespace trelvo::testing
