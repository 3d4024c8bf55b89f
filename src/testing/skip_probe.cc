// A test program for test_main_test: a passing test, a skipped one, a suite whose
// set-up fails and, when TRELVO_PROBE_BROKEN_ENVIRONMENT is set, an environment
// whose set-up fails.
#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

TEST(Probe, Passes) { }

TEST(Probe, Skips)
{
    GTEST_SKIP() << "nothing to do here";
}

class BrokenSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ADD_FAILURE() << "the suite cannot start"; }
};

TEST_F(BrokenSuite, WouldPass) { }

class BrokenEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (::getenv("TRELVO_PROBE_BROKEN_ENVIRONMENT"))
            FAIL() << "the environment cannot start";
    }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new BrokenEnvironment);

} // namespace
