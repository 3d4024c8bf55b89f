/*
 * Checks is_within. At compile time it checks that the root must be a RootPath, so the arguments
 * cannot be swapped and text does not convert to one. At run time it checks itself, below,
 * siblings sharing a name prefix, above, trailing, repeated and dot slashes, the file-system root,
 * mixed absolute and relative paths, and ".." as a name.
 */
#include "common/path_within.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace trelvo {
namespace {

// The root cannot be given as a plain text, so the arguments cannot be swapped.
static_assert(!std::is_invocable_v<decltype(&is_within), std::string_view, RootPath>);
// The explicit constructor keeps a string_view from turning into a RootPath.
static_assert(!std::is_convertible_v<std::string_view, RootPath>);

struct WithinCase {
    std::string name;
    std::string root;
    std::string path;
    bool within;
};

class PathWithin : public ::testing::TestWithParam<WithinCase> { };

TEST_P(PathWithin, ComparesWholeComponents)
{
    // RootPath views GetParam().root, which lives through the whole call.
    EXPECT_EQ(is_within(RootPath(GetParam().root), GetParam().path), GetParam().within);
}

// "/a/data/../other" counts as within because ".." is compared as the name "..", not resolved.
INSTANTIATE_TEST_SUITE_P(Cases, PathWithin,
    ::testing::ValuesIn(std::vector<WithinCase> {
        { "itself", "/a/data", "/a/data", true },
        { "below", "/a/data", "/a/data/x/y", true },
        { "sibling_whose_name_begins_with_the_roots", "/a/data", "/a/data2", false },
        { "sibling_whose_name_is_shorter", "/a/data", "/a/dat", false },
        { "above", "/a/data", "/a", false },
        { "elsewhere_with_the_same_last_name", "/a/data", "/a/other/data", false },
        { "trailing_slash_on_the_root", "/a/data/", "/a/data", true },
        { "trailing_slash_on_the_path", "/a/data", "/a/data/x/", true },
        { "repeated_slash_in_the_root", "/a//data", "/a/data/x", true },
        { "dot_in_the_root", "/a/./data", "/a/data/x", true },
        { "dot_in_the_path", "/a/data", "/a/./data/x", true },
        { "file_system_root", "/", "/anything", true },
        { "file_system_root_itself", "/", "/", true },
        { "relative_path_below_an_absolute_root", "/a", "a/b", false },
        { "absolute_path_below_a_relative_root", "a", "/a/b", false },
        { "relative_below_relative", "a/b", "a/b/c", true },
        { "dot_dot_is_a_name", "/a/data", "/a/data/../other", true },
    }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo
