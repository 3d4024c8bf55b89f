/*
 * Tests the shell core's commands against a temporary data directory. The develop-mode getter
 * returns an independent copy. import_zip followed by list_apps shows the imported app, and no
 * event is sent. A file that is not a zip yields the importer's error.
 */
#include "main/program_commands.h"

#include "main/shell_app_handle.h"
#include "main/testing/fake_shell.h"

#include <gtest/gtest.h>

namespace trelvo::main {
namespace {

using testing::FakeShellHandle;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;

TEST(ShellCommandsTest, DevelopModeIsACopy)
{
    AppState state { 8080, DevelopMode { "http://a/", "T" } };
    auto copy = get_develop_mode(state);
    ASSERT_TRUE(copy);
    // Changing the copy must leave the record held in the state unchanged.
    copy->url = "changed";
    EXPECT_EQ(state.develop->url, "http://a/");
    EXPECT_EQ(get_server_port(state), 8080);
    EXPECT_EQ(get_develop_mode(AppState { 1, std::nullopt }), std::nullopt);
}

TEST(ShellCommandsTest, ImportZipThenListApps)
{
    ScopedTempDir temp;
    FakeShellHandle app(temp / "data");
    EXPECT_TRUE(list_apps(ShellAppHandle(app)).empty());

    testing::make_zip_bundle(temp / "Hello World.zip", temp.path());
    auto info = import_zip(ShellAppHandle(app), temp / "Hello World.zip");
    ASSERT_TRUE(info) << info.error_text();
    // The space in 'Hello World' becomes a hyphen in the id, while the name keeps the space.
    EXPECT_EQ(*info, (importer::AppInfo { "Hello-World", "Hello World" }));
    EXPECT_EQ(list_apps(ShellAppHandle(app)), std::vector<importer::AppInfo> { *info });
    EXPECT_TRUE(app.events.empty());
}

TEST(ShellCommandsTest, ImportZipOfANonZipIsTheImportersError)
{
    ScopedTempDir temp;
    FakeShellHandle app(temp / "data");
    write_file(temp / "page.html", "<p>");
    auto info = import_zip(ShellAppHandle(app), temp / "page.html");
    ASSERT_FALSE(info);
    // The error quotes the full path given, and nothing is added to the apps directory.
    EXPECT_EQ(info.error_text(), "'" + (temp / "page.html") + "' is not a .zip file");
    EXPECT_TRUE(list_apps(ShellAppHandle(app)).empty());
}

} // namespace
} // namespace trelvo::main
