/*
 * Checks path_components on absolute and relative paths, repeated and trailing slashes, dot names
 * kept, a single name, and backslashes and spaces kept inside names; the root and the empty path
 * give no components.
 */
#include "common/path_components.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

struct ComponentsCase {
    std::string name;
    std::string path;
    // Views compare by content, so the expected literals match views into the row's path.
    std::vector<std::string_view> components;
};

class PathComponents : public ::testing::TestWithParam<ComponentsCase> { };

TEST_P(PathComponents, SplitsAtEverySlash)
{
    EXPECT_EQ(path_components(GetParam().path), GetParam().components);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathComponents,
    ::testing::ValuesIn(std::vector<ComponentsCase> {
        { "absolute", "/a/b", { "a", "b" } },
        { "relative", "a/b", { "a", "b" } },
        { "repeated_and_trailing_slashes", "//a///b//", { "a", "b" } },
        { "dots_kept", "./a/../b/.", { ".", "a", "..", "b", "." } },
        { "one_name", "name", { "name" } },
        { "file_system_root", "/", {} },
        { "empty", "", {} },
        { "bytes_other_than_slash_kept", "a\\b/c d", { "a\\b", "c d" } },
    }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo
