// The engine program with request heads longer than one read, Host fields in a later
// segment, heads over the bound, large answers after a long head, and how the
// connection ends after the answer, over real TCP.
#include <gtest/gtest.h>

#include "engine/testing/engine_process.h"
#include "server/testing/long_heads.h"
#include "server/testing/served_tree.h"

namespace trelvo::engine {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;
using namespace trelvo::engine::testing;

// One engine for the suite, serving the test tree with its large file.
class EngineLongHeads : public ::testing::TestWithParam<HeadCase> {
protected:
    static void SetUpTestSuite()
    {
        s_tree = new ServedTree;
        write_pattern_file(s_tree->path(kLargeFilePath), kLargeFileSize);
        s_engine = new ServingEngine(serve_directory(s_tree->root()));
    }
    static void TearDownTestSuite()
    {
        delete s_engine;
        delete s_tree;
    }
    static inline ServedTree* s_tree = nullptr;
    static inline ServingEngine* s_engine = nullptr;
};

TEST_P(EngineLongHeads, AreJudgedWholeAndEndNormally)
{
    check_head_case(s_engine->port, GetParam());
}

INSTANTIATE_TEST_SUITE_P(OnePiece, EngineLongHeads, ::testing::ValuesIn(long_head_cases()),
    [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(TwoSegments, EngineLongHeads, ::testing::ValuesIn(segmented_head_cases()),
    [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Closing, EngineLongHeads, ::testing::ValuesIn(closing_cases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineLongHeads, ALargeFileAfterALongHeadArrivesWholeAtOnce)
{
    check_large_file_after_long_head(s_engine->port, false);
}

TEST_F(EngineLongHeads, ALargeFileAfterALongHeadArrivesWholeToASlowReader)
{
    check_large_file_after_long_head(s_engine->port, true);
}

} // namespace
} // namespace trelvo::engine
