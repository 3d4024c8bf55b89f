/*
 * Checks safe_relative_path against a table of names, one parameterised case per row, and checks
 * names_directory on trailing separators.
 */
#include "zip/safe_path.h"

#include <gtest/gtest.h>

namespace trelvo::zip {
namespace {

struct PathCase {
    std::string label;
    std::string stored;
    std::optional<std::string> expected;
};

// Accepted names come back byte for byte. "a/.." ends at depth zero and passes, while "a/../../b"
// reaches depth -1 at its second ".." and is refused.
const std::vector<PathCase> kPathCases = {
    { "Plain", "index.html", "index.html" },
    { "Nested", "a/b/c.txt", "a/b/c.txt" },
    { "ClimbsBackInside", "a/../b", "a/../b" },
    { "DotComponents", "./a/./b", "./a/./b" },
    { "DoubleSlash", "a//b", "a//b" },
    { "BackslashesAreNameBytes", "a\\b\\", "a\\b\\" },
    { "ClimbsToTheRootOnly", "a/..", "a/.." },
    { "Absolute", "/abs", std::nullopt },
    { "StartsUp", "../up", std::nullopt },
    { "ClimbsOutLater", "a/../../b", std::nullopt },
    { "OnlyUp", "..", std::nullopt },
    { "HoldsNul", std::string("a\0b", 3), std::nullopt },
    { "BackslashUpIsAName", "..\\x", "..\\x" },
};

class SafePathTest : public ::testing::TestWithParam<PathCase> { };

TEST_P(SafePathTest, KeepsTheNameOnlyWhileItStaysInside)
{
    EXPECT_EQ(safe_relative_path(GetParam().stored), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafePathTest, ::testing::ValuesIn(kPathCases), [](const auto& info) { return info.param.label; });

TEST(NamesDirectoryTest, ATrailingSlashOrBackslashMakesADirectory)
{
    EXPECT_TRUE(names_directory("a/"));
    EXPECT_TRUE(names_directory("a\\b\\"));
    EXPECT_FALSE(names_directory("a"));
    EXPECT_FALSE(names_directory("a/b"));
}

} // namespace
} // namespace trelvo::zip
