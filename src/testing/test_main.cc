// The main of every test binary. CTest counts a test as skipped when its output holds
// gtest's "[  SKIPPED ]"; gtest also skips, and prints so, the tests whose suite or
// environment set-up failed. Here such a test is printed as failed instead, so CTest
// sees only the failure (the binary's status is 1 in that case already).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// gtest's own printer, except for the tests that did not run because a set-up failed.
class SetUpFailurePrinter final : public ::testing::TestEventListener {
public:
    explicit SetUpFailurePrinter(::testing::TestEventListener* printer)
        : m_printer(printer)
    {
    }

    void OnTestProgramStart(const ::testing::UnitTest& unit) override { m_printer->OnTestProgramStart(unit); }
    void OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) override
    {
        m_not_run.clear();
        m_printer->OnTestIterationStart(unit, iteration);
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsSetUpStart(unit);
    }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest& unit) override { m_printer->OnEnvironmentsSetUpEnd(unit); }
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override { m_printer->OnTestSuiteStart(suite); }
    void OnTestCaseStart(const ::testing::TestCase& suite) override { m_printer->OnTestCaseStart(suite); }
    void OnTestStart(const ::testing::TestInfo& test) override { m_printer->OnTestStart(test); }
    void OnTestDisabled(const ::testing::TestInfo& test) override { m_printer->OnTestDisabled(test); }
    void OnTestPartResult(const ::testing::TestPartResult& result) override { m_printer->OnTestPartResult(result); }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!test.result()->Skipped() || !set_up_failed()) {
            m_printer->OnTestEnd(test);
            return;
        }
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        std::printf("[  FAILED  ] %s (not run: its set-up failed)\n", name.c_str());
        m_not_run.push_back(name);
    }
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override { m_printer->OnTestSuiteEnd(suite); }
    void OnTestCaseEnd(const ::testing::TestCase& suite) override { m_printer->OnTestCaseEnd(suite); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsTearDownStart(unit);
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest& unit) override
    {
        m_printer->OnEnvironmentsTearDownEnd(unit);
    }
    void OnTestIterationEnd(const ::testing::UnitTest& unit, int iteration) override
    {
        if (m_not_run.empty()) {
            m_printer->OnTestIterationEnd(unit, iteration);
            return;
        }
        std::printf("[==========] %d ran, %d passed, %d failed.\n", unit.test_to_run_count(),
            unit.successful_test_count(), unit.failed_test_count());
        std::printf("[  FAILED  ] %zu %s not run because a set-up failed, listed below:\n", m_not_run.size(),
            m_not_run.size() == 1 ? "test did" : "tests did");
        for (const std::string& name : m_not_run)
            std::printf("[  FAILED  ] %s\n", name.c_str());
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override { m_printer->OnTestProgramEnd(unit); }

private:
    // The environment's set-up or the current suite's failed: gtest skips the tests then.
    static bool set_up_failed()
    {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        const ::testing::TestSuite* suite = unit.current_test_suite();
        return unit.ad_hoc_test_result().Failed() || (suite && suite->ad_hoc_test_result().Failed());
    }

    std::unique_ptr<::testing::TestEventListener> m_printer;
    std::vector<std::string> m_not_run;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (::testing::TestEventListener* printer = listeners.default_result_printer())
        listeners.Append(new SetUpFailurePrinter(listeners.Release(printer)));
    return RUN_ALL_TESTS();
}
