/*
 * Checks is_exhaustion against a table of error numbers: the four exhaustion codes must answer
 * true, while interrupted, aborted, protocol and permission errors must answer false.
 */
#include "server/accept_pause.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace trelvo::server {
namespace {

struct ErrorCase {
    const char* name;
    int error_number;
    bool exhaustion;
};

class IsExhaustion : public ::testing::TestWithParam<ErrorCase> { };

TEST_P(IsExhaustion, OnlyForRunningOutOfDescriptorsOrMemory)
{
    EXPECT_EQ(is_exhaustion(GetParam().error_number), GetParam().exhaustion);
}

// The lambda turns each case's name into its test name, so a failure names the error number that
// was misjudged.
INSTANTIATE_TEST_SUITE_P(Cases, IsExhaustion,
    ::testing::ValuesIn(std::vector<ErrorCase> {
        { "process_descriptors", EMFILE, true },
        { "system_descriptors", ENFILE, true },
        { "buffers", ENOBUFS, true },
        { "memory", ENOMEM, true },
        { "interrupted", EINTR, false },
        { "connection_aborted", ECONNABORTED, false },
        { "protocol", EPROTO, false },
        { "permission", EPERM, false },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::server
