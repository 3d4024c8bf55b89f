/*
 * Tests on_file_drop through a fake webview whose handle records every emitted event and keeps its
 * data directory in a per-test temporary directory. One real zip bundle is built once per suite,
 * and each test copies it under the file names it needs. Each test drops paths and then compares
 * the recorded events with what the importer itself reports: either the listing of the apps
 * directory, or a second import of the same bad path.
 */
#include "main/file_drop.h"

#include "common/json_members.h"
#include "importer/importer.h"
#include "main/testing/fake_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace trelvo::main {
namespace {

using testing::EmittedEvent;
using testing::FakeShellHandle;
using testing::FakeWebView;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;

class FileDropTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Built once for the whole suite and deleted in TearDownTestSuite, so each test copies
        // this single archive instead of building its own.
        s_bundles = new ScopedTempDir;
        testing::make_zip_bundle(*s_bundles / "App.zip", s_bundles->path());
    }
    static void TearDownTestSuite()
    {
        delete s_bundles;
        s_bundles = nullptr;
    }

    // A copy of the one real bundle under `name`.
    std::string bundle(const std::string& name)
    {
        std::string path = temp / name;
        write_file(path, trelvo::testing::read_file(*s_bundles / "App.zip"));
        return path;
    }

    // Wraps the paths in a complete drop event, the only event kind on_file_drop acts on.
    void drop(std::vector<std::string> paths)
    {
        on_file_drop(webview, shell::WebViewEvent { shell::DragDrop { std::move(paths), { 10, 20 } } });
    }

    std::string apps() const { return temp / "data/apps"; }
    std::vector<importer::AppInfo> imported() const { return importer::list_apps(apps()); }

    static EmittedEvent imported_event(const importer::AppInfo& info)
    {
        return { "app-imported", importer::to_json(info) };
    }

    static inline ScopedTempDir* s_bundles = nullptr;
    // The order matters because members are initialised top to bottom: handle keeps its data under
    // temp, and webview reports through handle.
    ScopedTempDir temp;
    FakeShellHandle handle { temp / "data" };
    FakeWebView webview { handle };
};

bool is_directory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TEST_F(FileDropTest, DragStepsBeforeTheDropDoNothing)
{
    std::string zip = bundle("a.zip");
    for (shell::DragDropEvent step : std::vector<shell::DragDropEvent> {
             shell::DragEnter { { zip }, { 1, 2 } }, shell::DragOver { { 3, 4 } }, shell::DragLeave {} })
        on_file_drop(webview, shell::WebViewEvent { step });
    EXPECT_TRUE(handle.events.empty());
    // apps_dir is only reached on a drop, so no apps directory appears after the earlier drag
    // steps.
    EXPECT_FALSE(is_directory(apps()));
}

TEST_F(FileDropTest, NoZipAtAllSendsNothingButCreatesTheAppsDirectory)
{
    write_file(temp / "notes.txt", "x");
    // Each of these is skipped: 'zip' with no dot before it, a name that is only '.zip', and
    // '.zip' followed by another extension.
    drop({ temp / "notes.txt", temp / "bundlezip", temp / ".zip", temp / "archive.zip.txt" });
    EXPECT_TRUE(handle.events.empty());
    EXPECT_TRUE(is_directory(apps()));
    EXPECT_TRUE(imported().empty());
}

TEST_F(FileDropTest, ZipInAnyAsciiCaseIsImportedInDropOrder)
{
    drop({ bundle("Upper.ZIP"), bundle("Mixed.zIp") });
    // The id and name are the file name without its extension, with case kept, and events come in
    // the order of the dropped paths.
    EXPECT_EQ(handle.events,
        (std::vector<EmittedEvent> {
            { "app-imported", R"({"id":"Upper","name":"Upper"})" },
            { "app-imported", R"({"id":"Mixed","name":"Mixed"})" },
        }));
    EXPECT_EQ(imported().size(), 2u);
}

TEST_F(FileDropTest, ADirectoryNamedLikeAZipFailsWithTheImportersText)
{
    std::string directory = temp / "folder.zip";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    drop({ directory });
    // Importing the same path again gives the same failure, so the expected text comes from the
    // importer instead of a literal.
    auto expected = importer::import(apps(), directory);
    ASSERT_FALSE(expected);
    EXPECT_EQ(
        handle.events, (std::vector<EmittedEvent> { { "app-import-error", json_string(expected.error_text()) } }));
}

TEST_F(FileDropTest, AFailureDoesNotStopTheRest)
{
    write_file(temp / "broken.zip", "not a zip archive");
    std::string good = bundle("good.zip");
    drop({ temp / "broken.zip", temp / "skip.txt", good });
    auto apps = imported();
    ASSERT_EQ(apps.size(), 1u);
    auto expected = importer::import(this->apps(), temp / "broken.zip");
    ASSERT_FALSE(expected);
    // The nonexistent skip.txt produces no event; the broken zip's error comes first and the good
    // import still follows it.
    EXPECT_EQ(handle.events,
        (std::vector<EmittedEvent> {
            { "app-import-error", json_string(expected.error_text()) }, imported_event(apps[0]) }));
}

TEST_F(FileDropTest, TheSameFileTwiceIsImportedTwice)
{
    std::string zip = bundle("twice.zip");
    drop({ zip, zip });
    // A second import of the same file gets '-2' added to its id, while its name stays the same.
    EXPECT_EQ(handle.events,
        (std::vector<EmittedEvent> {
            { "app-imported", R"({"id":"twice","name":"twice"})" },
            { "app-imported", R"({"id":"twice-2","name":"twice"})" },
        }));
}

TEST_F(FileDropTest, FailedEmitsAreIgnored)
{
    handle.fail_emits = true;
    drop({ bundle("one.zip"), bundle("two.zip") });
    EXPECT_EQ(imported().size(), 2u);
    // The fake records an emit even when it fails, so two entries show that both emits were
    // attempted after both imports.
    EXPECT_EQ(handle.events.size(), 2u);
}

} // namespace
} // namespace trelvo::main
