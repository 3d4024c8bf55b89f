/*
 * Checks parent_path on absolute and relative paths, repeated and trailing slashes, the root, a
 * bare name, the empty path, and "." and ".." kept as names.
 */
#include "common/parent_path.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

struct ParentCase {
    std::string name;
    std::string path;
    std::string parent;
};

class ParentPath : public ::testing::TestWithParam<ParentCase> { };

TEST_P(ParentPath, AnswersTheDirectoryThatHoldsThePath)
{
    EXPECT_EQ(parent_path(GetParam().path), GetParam().parent);
}

// In "//a/" the trailing slash goes first, the last slash at index 1 cuts to "/", and it stays
// "/"; "a/" strips to "a", which has no slash and lies in ".".
INSTANTIATE_TEST_SUITE_P(Cases, ParentPath,
    ::testing::ValuesIn(std::vector<ParentCase> {
        { "absolute", "/a/b/c", "/a/b" },
        { "relative", "a/b", "a" },
        { "trailing_slashes", "a/b//", "a" },
        { "repeated_slashes_before_the_name", "/a//b", "/a" },
        { "below_the_file_system_root", "/a", "/" },
        { "below_the_root_with_slashes", "//a/", "/" },
        { "file_system_root", "/", "/" },
        { "only_slashes", "///", "/" },
        { "one_name", "a", "." },
        { "one_name_with_a_trailing_slash", "a/", "." },
        { "empty", "", "." },
        { "dot_components_kept", "./a", "." },
        { "dot_dot_kept", "a/../b", "a/.." },
    }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo
