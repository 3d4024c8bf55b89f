// The app server with request heads longer than one read, Host fields in a later
// segment, heads over the bound, large answers after a long head, and how the
// connection ends after the answer, over real TCP.
#include <gtest/gtest.h>

#include "server/server.h"
#include "server/testing/long_heads.h"
#include "server/testing/served_tree.h"

namespace trelvo::server {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;

// One server for the suite: the server has no stop.
class ServerLongHeads : public ::testing::TestWithParam<HeadCase> {
protected:
    static void SetUpTestSuite()
    {
        s_tree = new ServedTree;
        write_pattern_file(s_tree->path(kLargeFilePath), kLargeFileSize);
        s_port = start(s_tree->root());
    }
    static void TearDownTestSuite()
    {
        delete s_tree;
        s_tree = nullptr;
    }
    static inline ServedTree* s_tree = nullptr;
    static inline uint16_t s_port = 0;
};

TEST_P(ServerLongHeads, AreJudgedWholeAndEndNormally)
{
    check_head_case(s_port, GetParam());
}

INSTANTIATE_TEST_SUITE_P(OnePiece, ServerLongHeads, ::testing::ValuesIn(long_head_cases()),
    [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(TwoSegments, ServerLongHeads, ::testing::ValuesIn(segmented_head_cases()),
    [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Closing, ServerLongHeads, ::testing::ValuesIn(closing_cases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerLongHeads, ALargeFileAfterALongHeadArrivesWholeAtOnce)
{
    check_large_file_after_long_head(s_port, false);
}

TEST_F(ServerLongHeads, ALargeFileAfterALongHeadArrivesWholeToASlowReader)
{
    check_large_file_after_long_head(s_port, true);
}

} // namespace
} // namespace trelvo::server
