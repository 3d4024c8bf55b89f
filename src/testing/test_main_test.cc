/*
 * Runs the skip_probe binary once for each RunCase, with a gtest filter and with
 * TRELVO_PROBE_BROKEN_ENVIRONMENT set to "1" or not. It then checks the exit status and whether
 * the combined output holds "[  SKIPPED ]". The cases expect that marker only from a test that
 * called GTEST_SKIP itself. Tests skipped because a suite or environment set-up failed must print
 * a FAILED line instead and end the run with status 1.
 */
#include <gtest/gtest.h>

#include "testing/child_process.h"

namespace trelvo::testing {
namespace {

struct RunCase {
    std::string name;
    std::string filter;
    bool broken_environment;
    int exit_status;
    bool looks_skipped; // the output holds what CTest counts as a skip
    std::string says; // a line the output holds
};

class TestMain : public ::testing::TestWithParam<RunCase> { };

TEST_P(TestMain, OnlyATestThatSkippedItselfLooksSkipped)
{
    const RunCase& c = GetParam();
    Command command { SKIP_PROBE_PATH, { "skip_probe", "--gtest_print_time=0", "--gtest_filter=" + c.filter } };
    command.environment["TRELVO_PROBE_BROKEN_ENVIRONMENT"]
        = c.broken_environment ? std::optional<std::string>("1") : std::nullopt;
    Child child = start_program(command);
    Finished run = child.wait();
    // Both streams are joined, so the markers are found whichever stream gtest printed them to.
    run.out += run.err;
    EXPECT_EQ(run.exit_status, c.exit_status) << run.out;
    EXPECT_EQ(run.out.find("[  SKIPPED ]") != std::string::npos, c.looks_skipped) << run.out;
    // The expected line must stand alone between line feeds, so a longer line that merely contains
    // it does not match.
    EXPECT_NE(run.out.find("\n" + c.says + "\n"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, TestMain,
    ::testing::ValuesIn(std::vector<RunCase> {
        { "passing", "Probe.Passes", false, 0, false, "[       OK ] Probe.Passes" },
        { "skipped", "Probe.Skips", false, 0, true, "[  SKIPPED ] Probe.Skips" },
        { "suite_set_up_failed", "BrokenSuite.WouldPass", false, 1, false,
            "[  FAILED  ] BrokenSuite.WouldPass (not run: its set-up failed)" },
        { "environment_set_up_failed", "Probe.Passes", true, 1, false,
            "[  FAILED  ] Probe.Passes (not run: its set-up failed)" },
        { "skipped_with_failed_environment", "Probe.Skips", true, 1, false,
            "[  FAILED  ] 1 test did not run because a set-up failed, listed below:" },
    }),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

} // namespace
} // namespace trelvo::testing
