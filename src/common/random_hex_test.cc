/*
 * Draws a thousand values, checks that each is sixteen lowercase hex digits, and expects no two of
 * them to be equal.
 */
#include "common/random_hex.h"

#include <gtest/gtest.h>

#include <set>

namespace trelvo {
namespace {

TEST(RandomHexTest, SixteenLowerCaseHexDigitsThatDoNotRepeat)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string text = random_hex64();
        ASSERT_EQ(text.size(), 16u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
        seen.insert(text);
    }
    // A set drops duplicates, so any repeat leaves it smaller.
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
} // namespace trelvo
