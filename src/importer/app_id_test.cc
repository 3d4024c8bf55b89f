/*
 * Checks display_name and sanitize together through a table of bundle paths. It also checks
 * unique_id against real directories, files and links in a fresh temporary directory, including
 * develop mode's reserved id.
 */
#include "importer/app_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo::importer {
namespace {

using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;

// One table row: the test label, the bundle path, the expected display name and the expected id
// before any suffix is added.
struct NameCase {
    std::string label;
    std::string zip_path;
    std::string display;
    std::string id_base;
};

// Each row traces one rule. In "ThreeNonAscii", three two-byte characters give "---". In "Emoji",
// one four-byte character gives a single "-". A stem that is not UTF-8 falls back to "app", and a
// trailing slash still leaves the stem "bundle".
const std::vector<NameCase> kNameCases = {
    { "Plain", "/b/hello.zip", "hello", "hello" },
    { "InnerDots", "my.app.zip", "my.app", "my-app" },
    { "UpperCaseExtension", "Game_1.ZIP", "Game_1", "Game_1" },
    { "SpacesAndBrackets", "dir/My App (v2).zip", "My App (v2)", "My-App--v2-" },
    { "ThreeNonAscii", "\xC3\xA4\xC3\xB6\xC3\xBC.zip", "\xC3\xA4\xC3\xB6\xC3\xBC", "---" },
    { "Emoji", "\xF0\x9F\x98\x80x.zip", "\xF0\x9F\x98\x80x", "-x" },
    { "NotUtf8", "b\xFFz.zip", "app", "app" },
    { "TrailingSlash", "a/bundle.zip/", "bundle", "bundle" },
};

class DisplayNameTest : public ::testing::TestWithParam<NameCase> { };

TEST_P(DisplayNameTest, NameComesFromTheStemAndTheIdFromTheName)
{
    EXPECT_EQ(display_name(GetParam().zip_path), GetParam().display);
    EXPECT_EQ(sanitize(display_name(GetParam().zip_path)), GetParam().id_base);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DisplayNameTest, ::testing::ValuesIn(kNameCases), [](const auto& info) { return info.param.label; });

TEST(SanitizeTest, KeepsRunsAndCaseAndAnswersAppForNothing)
{
    // Each "." becomes "-" while the existing "--" stays, so runs are not collapsed.
    EXPECT_EQ(sanitize("a..b--C"), "a--b--C");
    EXPECT_EQ(sanitize(""), "app");
    // Two spaces give "--", not "app", because the result is not empty.
    EXPECT_EQ(sanitize("  "), "--");
}

TEST(UniqueIdTest, EveryEntryBlocksItsNameAndSuffixesGoOnThePlainStem)
{
    ScopedTempDir apps;
    EXPECT_EQ(unique_id(apps.path(), "game"), "game");
    ASSERT_EQ(::mkdir((apps / "game").c_str(), 0777), 0);
    write_file(apps / "game-2", "a file blocks too");
    // The directory "game" and the file "game-2" both block their names, so the answer is
    // "game-3".
    EXPECT_EQ(unique_id(apps.path(), "game"), "game-3");
    ASSERT_EQ(::mkdir((apps / "v-2").c_str(), 0777), 0);
    // The suffix goes on the full stem "v-2", giving "v-2-2".
    EXPECT_EQ(unique_id(apps.path(), "v-2"), "v-2-2");
}

// Develop mode's storage is the app directory "develop": an app of that id would share it.
TEST(UniqueIdTest, DevelopIsTakenBeforeDevelopModeEverRan)
{
    ScopedTempDir apps;
    // Only the exact id "develop" is reserved. The match is case-sensitive, and "develop-2" is
    // free.
    EXPECT_EQ(unique_id(apps.path(), "develop"), "develop-2");
    EXPECT_EQ(unique_id(apps.path(), "Develop"), "Develop");
    EXPECT_EQ(unique_id(apps.path(), "develop-2"), "develop-2");
}

TEST(UniqueIdTest, ADanglingLinkCountsAsFree)
{
    ScopedTempDir apps;
    // stat follows the link, finds nothing, and so counts "game" as free.
    ASSERT_EQ(::symlink("nowhere", (apps / "game").c_str()), 0);
    EXPECT_EQ(unique_id(apps.path(), "game"), "game");
    // This link resolves to an existing directory, so "linked" is taken.
    ASSERT_EQ(::symlink(apps.path().c_str(), (apps / "linked").c_str()), 0);
    EXPECT_EQ(unique_id(apps.path(), "linked"), "linked-2");
}

} // namespace
} // namespace trelvo::importer
