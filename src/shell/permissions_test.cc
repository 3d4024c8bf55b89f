/*
 * Checks both permission functions against one handwritten permission set built from static
 * arrays, so the views it holds stay valid for the whole run.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

namespace trelvo::shell {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kMain[] = { "main"sv };
constexpr std::string_view kCommands[] = { "dialog.open"sv, "fs.read_file"sv };
constexpr std::string_view kAllow[] = { "$DATA/**"sv };
// The set applies to window main on asset pages only, grants dialog.open and fs.read_file, allows
// everything below the data directory, and its last list is empty.
constexpr context::Capability kCapabilities[] = { { "c", kMain, true, kCommands, kAllow, {} } };

context::ContextData context_with_capability()
{
    context::ContextData data;
    data.capabilities = kCapabilities;
    return data;
}

TEST(CheckShellCommand, GrantsOnlyListedCommandsToLocalPagesOfTheNamedWindow)
{
    context::ContextData data = context_with_capability();
    EXPECT_TRUE(check_shell_command(data, "main", true, "dialog.open"));
    auto save = check_shell_command(data, "main", true, "dialog.save");
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error_text(), "shell command dialog.save is not allowed on this page of window main");
    // The same set grants nothing to a page outside the asset scheme or to another window.
    EXPECT_FALSE(check_shell_command(data, "main", false, "dialog.open"));
    EXPECT_FALSE(check_shell_command(data, "other", true, "dialog.open"));
}

TEST(CheckFsScope, AdmitsPathsBelowTheDataDirectoryOnly)
{
    context::ContextData data = context_with_capability();
    EXPECT_TRUE(check_fs_scope(data, "main", true, "fs.read_file", "/d/app", "/d/app/x"));
    EXPECT_TRUE(check_fs_scope(data, "main", true, "fs.read_file", "/d/app", "/d/app/x/y"));
    for (const char* path : { "/d/app", "/d/apps", "/d/ap", "/etc/passwd" }) {
        auto result = check_fs_scope(data, "main", true, "fs.read_file", "/d/app", path);
        ASSERT_FALSE(result) << path;
        EXPECT_EQ(result.error_text(), std::string("path not allowed by the file-system scope: ") + path);
    }
    // fs.write_file is not granted by the set, so its scope does not apply and the path is refused
    // although it lies below the data directory.
    EXPECT_FALSE(check_fs_scope(data, "main", true, "fs.write_file", "/d/app", "/d/app/x"));
}

} // namespace
} // namespace trelvo::shell
