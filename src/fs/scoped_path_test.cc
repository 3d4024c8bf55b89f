/*
 * Tests resolve_scoped_path and ensure_parent on real directories. A table of relative paths under
 * a root reached through a link checks which give the root as given, the canonical root, the
 * joined path or an escape. Further tests cover links in storage leading inside, outside and to
 * another app, and the creation of parent directories.
 */
#include "fs/scoped_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "common/create_dirs.h"
#include "fs/preamble.h"
#include "fs/testing/storage_test_support.h"

namespace trelvo::fs {
namespace {

using testing::make_link;

std::string canonical_of(const std::string& path)
{
    // With a null buffer, realpath allocates the result, which is freed below; a failure gives the
    // empty string.
    char* resolved = ::realpath(path.c_str(), nullptr);
    std::string result = resolved ? resolved : "";
    ::free(resolved);
    return result;
}

// What a resolved path should be: the root exactly as given, the canonical root with
// a suffix, or the root as given joined with a suffix.
enum class Expect { Root, Canonical, Joined, Escapes };

// suffix follows a slash after either the canonical root or the root as given, depending on
// expect; Root and Escapes ignore it.
struct ResolveCase {
    std::string name;
    std::string relative;
    Expect expect;
    std::string suffix;
};

// The storage root is reached through a link ("link" -> "real"), so that the
// canonical form differs from the root as given.
class ResolveScopedPath : public ::testing::TestWithParam<ResolveCase> {
protected:
    void SetUp() override
    {
        // Both "a /b" and "a/b" exist, so the inner_blank case shows that the inner space is kept.
        ASSERT_TRUE(create_dir_all(temp / "real/data/a /b"));
        ASSERT_TRUE(create_dir_all(temp / "real/data/a/b"));
        make_link(temp / "real", temp / "link");
        canonical_root = canonical_of(temp / "real/data");
    }

    trelvo::testing::ScopedTempDir temp;
    // The root as given passes through link, so canonical results start with canonical_root and
    // joined ones with this string.
    std::string root = temp / "link/data";
    std::string canonical_root;
};

TEST_P(ResolveScopedPath, Resolves)
{
    const ResolveCase& c = GetParam();
    auto resolved = resolve_scoped_path(root, c.relative);
    if (c.expect == Expect::Escapes) {
        ASSERT_FALSE(resolved);
        EXPECT_EQ(resolved.error_text(), "Path escapes the app data directory.");
        return;
    }
    ASSERT_TRUE(resolved) << resolved.error_text();
    switch (c.expect) {
    case Expect::Root: EXPECT_EQ(*resolved, root); break;
    case Expect::Canonical:
        EXPECT_EQ(*resolved, c.suffix.empty() ? canonical_root : canonical_root + "/" + c.suffix);
        break;
    default: EXPECT_EQ(*resolved, root + "/" + c.suffix); break;
    }
}

// Empty, ".", blank-only and " . " give the root exactly as given. Any slash, as in "./" or "/",
// sends the text through the segment loop, and the existing root comes back canonical. A missing
// target such as "new/" keeps the given root, joined. " .. " inside a path is a plain name because
// only the ends of the whole text are trimmed. ".." is refused even where "a/../a" would stay
// inside.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveScopedPath,
    ::testing::ValuesIn(std::vector<ResolveCase> {
        { "empty", "", Expect::Root, "" },
        { "dot", ".", Expect::Root, "" },
        { "three_blanks", "   ", Expect::Root, "" },
        { "dot_between_blanks", " . ", Expect::Root, "" },
        { "unicode_blanks", "\xE3\x80\x80\xC2\xA0\t", Expect::Root, "" },
        { "dot_slash", "./", Expect::Canonical, "" },
        { "slash", "/", Expect::Canonical, "" },
        { "two_slashes", "//", Expect::Canonical, "" },
        { "dot_slash_dot", "./.", Expect::Canonical, "" },
        { "leading_slash", "/a/b", Expect::Canonical, "a/b" },
        { "backslash", "a\\b", Expect::Canonical, "a/b" },
        { "doubled_and_trailing_slash", "a//b/", Expect::Canonical, "a/b" },
        { "blanks_around", " a/b ", Expect::Canonical, "a/b" },
        { "unicode_blanks_around",
            "\xE2\x80\x83"
            "a/b\xE2\x80\xA8",
            Expect::Canonical, "a/b" },
        { "inner_blank", "a /b", Expect::Canonical, "a /b" },
        { "trailing_slash_missing", "new/", Expect::Joined, "new" },
        { "three_dots", "...", Expect::Joined, "..." },
        { "dots_and_name", "..a", Expect::Joined, "..a" },
        { "dots_between_blanks_inside", "a/ .. /c", Expect::Joined, "a/ .. /c" },
        { "missing_below_existing", "a/b/c/d", Expect::Joined, "a/b/c/d" },
        { "control_character", "a\x01", Expect::Joined, "a\x01" },
        { "nul", std::string("a\0b", 3), Expect::Joined, std::string("a\0b", 3) },
        { "not_utf8", " \xFF x ", Expect::Joined, "\xFF x" },
        { "dot_dot", "..", Expect::Escapes, "" },
        { "dot_dot_first", "../x", Expect::Escapes, "" },
        { "dot_dot_last", "x/..", Expect::Escapes, "" },
        { "dot_dot_staying_inside", "a/../a", Expect::Escapes, "" },
        { "dot_dot_backslash", "..\\x", Expect::Escapes, "" },
        { "dot_dot_trimmed", " .. ", Expect::Escapes, "" },
    }),
    [](const auto& info) { return info.param.name; });

class ScopedLinks : public testing::StorageTest {
protected:
    void SetUp() override
    {
        make_storage({ "inside/", "inside/file" });
        ASSERT_TRUE(create_dir_all(temp / "outside"));
        trelvo::testing::write_file(temp / "outside/secret", "secret");
        make_link(stored("inside/file"), stored("to_file"));
        make_link(stored("inside"), stored("to_dir"));
        make_link(temp / "outside/secret", stored("out_file"));
        make_link(temp / "outside", stored("out_dir"));
        // The relative link is read from the directory that holds it, so it leads to the storage
        // of app2.
        make_link("../../app2/data", stored("sibling"));
        canonical_root = canonical_of(root());
    }

    std::string canonical_root;
};

TEST_F(ScopedLinks, ALinkToAnEntryInsideResolvesToIt)
{
    EXPECT_EQ(*resolve_scoped_path(root(), "to_file"), canonical_root + "/inside/file");
    // A link and a path through a linked directory both resolve to the canonical target.
    EXPECT_EQ(*resolve_scoped_path(root(), "to_dir/file"), canonical_root + "/inside/file");
}

TEST_F(ScopedLinks, AMissingEntryBelowALinkInsideIsJoined)
{
    // The missing name is not made canonical: the link stays in the joined path, and only its
    // existing part must lie inside.
    EXPECT_EQ(*resolve_scoped_path(root(), "to_dir/new"), root() + "/to_dir/new");
}

TEST_F(ScopedLinks, ALinkLeadingOutsideIsRefused)
{
    // A missing name below a link that leads out is refused at any depth, because the deepest
    // existing entry lies outside.
    for (std::string relative : { "out_file", "out_dir", "out_dir/secret", "out_dir/new", "out_dir/new/deeper" }) {
        auto resolved = resolve_scoped_path(root(), relative);
        ASSERT_FALSE(resolved) << relative;
        EXPECT_EQ(resolved.error_text(), "Path escapes the app data directory.");
    }
}

TEST_F(ScopedLinks, AnotherAppsStorageIsOutside)
{
    // app2's storage is created so the link resolves; it is still outside this app's canonical
    // root.
    ASSERT_TRUE(create_dir_all(root("app2")));
    auto resolved = resolve_scoped_path(root(), "sibling/x");
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error_text(), "Path escapes the app data directory.");
}

TEST_F(ScopedLinks, ADanglingLinkResolvesToItsOwnPath)
{
    make_link(temp / "outside/not_yet", stored("dangling"));
    // The link's target is missing, so the path counts as missing and comes back joined rather
    // than refused.
    EXPECT_EQ(*resolve_scoped_path(root(), "dangling"), root() + "/dangling");
}

TEST(AppDataRoot, JoinsTheAppIdAndData)
{
    EXPECT_EQ(app_data_root("/home/u/.local/share/com.trelvo.desktop/apps", "develop"),
        "/home/u/.local/share/com.trelvo.desktop/apps/develop/data");
}

class EnsureParent : public testing::StorageTest { };

TEST_F(EnsureParent, CreatesEveryMissingDirectoryAbove)
{
    make_storage({});
    ASSERT_TRUE(ensure_parent(stored("a/b/c.bin")));
    EXPECT_TRUE(testing::is_directory(stored("a/b")));
    EXPECT_FALSE(testing::exists_no_follow(stored("a/b/c.bin")));
    EXPECT_TRUE(ensure_parent(stored("a/b/c.bin")));
}

TEST_F(EnsureParent, AnswersTheSystemsErrorForAFileInTheWay)
{
    make_storage({ "f" });
    // f is a file, so creating f reports EEXIST, and creating f/x below it reports ENOTDIR.
    EXPECT_EQ(ensure_parent(stored("f/x")).error_text(), "File exists (os error 17)");
    EXPECT_EQ(ensure_parent(stored("f/x/y")).error_text(), "Not a directory (os error 20)");
}

} // namespace
} // namespace trelvo::fs
