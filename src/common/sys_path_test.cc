/*
 * Checks that c_path refuses an embedded NUL with its fixed message and passes a plain path
 * through, and how join_path places separators.
 */
#include "common/sys_path.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(CPath, RefusesAnEmbeddedNul)
{
    // The length argument keeps the NUL; a plain literal would end at it.
    std::string with_nul("f\0x", 3);
    auto refused = c_path(with_nul);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), "file name contained an unexpected NUL byte");
    std::string plain = "/tmp/x";
    auto accepted = c_path(plain);
    ASSERT_TRUE(accepted);
    EXPECT_STREQ(*accepted, "/tmp/x");
}

TEST(JoinPath, AddsOneSeparator)
{
    EXPECT_EQ(join_path("/a", "b"), "/a/b");
    EXPECT_EQ(join_path("/a/", "b"), "/a/b");
    EXPECT_EQ(join_path("/a", "/b"), "/b");
    EXPECT_EQ(join_path("", "b"), "b");
}

} // namespace
} // namespace trelvo
