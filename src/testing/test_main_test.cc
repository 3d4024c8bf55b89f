#include <gtest/gtest.h>

#include "testing/captured_run.h"

namespace trelvo::testing {
namespace {

struct RunCase {
    std::string name;
    std::string filter;
    bool broken_environment;
    int exit_status;
    bool looks_skipped; // the output holds what CTest counts as a skip
    std::string says;   // a line the output holds
};

class TestMain : public ::testing::TestWithParam<RunCase> { };

TEST_P(TestMain, OnlyATestThatSkippedItselfLooksSkipped)
{
    const RunCase& c = GetParam();
    std::vector<std::string> environment;
    if (c.broken_environment)
        environment.push_back("TRELVO_PROBE_BROKEN_ENVIRONMENT=1");
    CapturedRun run = run_captured(SKIP_PROBE_PATH, { "skip_probe", "--gtest_print_time=0", "--gtest_filter=" + c.filter }, environment);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
    EXPECT_EQ(run.output.find("[  SKIPPED ]") != std::string::npos, c.looks_skipped) << run.output;
    EXPECT_NE(run.output.find("\n" + c.says + "\n"), std::string::npos) << run.output;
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
