/*
 * Checks that start_program runs a program in the directory its command names. Each DirectoryCase
 * becomes one parameterized test, and its fixture first builds a "work" directory holding a file
 * and a script that prints its working directory's base name. A relative program path and a
 * relative file name are then found inside that directory. A directory that is missing, or that is
 * a plain file, ends the child with status 127 and no output. A separate test checks that a
 * command without a directory runs in the test's own working directory.
 */
#include "testing/child_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/real_path.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::testing {
namespace {

struct DirectoryCase {
    std::string name;
    // Inside the temporary directory.
    std::string directory;
    std::string program;
    std::vector<std::string> arguments;
    int exit_status;
    std::string out;
};

void PrintTo(const DirectoryCase& given, std::ostream* out)
{
    *out << given.name;
}

// A temporary directory holding "work", with a file and a script in it.
class CommandDirectory : public ::testing::TestWithParam<DirectoryCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir((temp / "work").c_str(), 0755), 0);
        write_file(temp / "work/here", "inside");
        write_file(temp / "work/script", "#!/bin/sh\necho \"script in $(basename \"$(pwd)\")\"\n");
        ASSERT_EQ(::chmod((temp / "work/script").c_str(), 0755), 0);
    }

    ScopedTempDir temp;
};

TEST_P(CommandDirectory, TheProgramRunsInTheCommandsDirectory)
{
    const DirectoryCase& given = GetParam();
    // The fourth member is joined under the temporary directory, so "work/here" names the regular
    // file and "missing" names a path that does not exist.
    Child child = start_program({ given.program, given.arguments, {}, temp / given.directory });
    Finished finished = child.wait();
    EXPECT_EQ(finished.exit_status, given.exit_status) << finished.err;
    EXPECT_EQ(finished.out, given.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandDirectory,
    ::testing::ValuesIn(std::vector<DirectoryCase> {
        { "reads_a_file_there", "work", "/bin/sh", { "sh", "-c", "cat here" }, 0, "inside" },
        { "a_relative_program_is_taken_from_there", "work", "./script", { "script" }, 0, "script in work\n" },
        { "a_missing_directory_ends_it_with_status_127", "missing", "/bin/sh", { "sh", "-c", "echo ran" }, 127, "" },
        { "a_file_ends_it_with_status_127", "work/here", "/bin/sh", { "sh", "-c", "echo ran" }, 127, "" },
    }),
    [](const auto& info) { return info.param.name; });

TEST(CommandDirectory, WithoutADirectoryTheProgramRunsWhereTheTestRuns)
{
    auto here = real_path(".");
    ASSERT_TRUE(here) << here.error_text();
    Child child = start_program({ "/bin/sh", { "sh", "-c", "pwd -P" } });
    Finished finished = child.wait();
    EXPECT_EQ(finished.exit_status, 0);
    // pwd -P prints the physical path, so it is compared with the real path of "." rather than a
    // path that may pass through a link.
    EXPECT_EQ(finished.out, *here + "\n");
}

} // namespace
} // namespace trelvo::testing
