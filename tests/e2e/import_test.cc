// Import by the open dialog (answered by typing the path, as a user does) and by a
// real drop from a second X client.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

// The host's text for a bundle with no index.html at its root. A dialog import shows it alone as
// the toast, while a drop shows it after "Import failed: ".
const std::string kNoIndexText = "the zip does not contain an index.html at its root";

class ImportTest : public DesktopTest {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(launch());
        // At least one card, the import card, is on the grid before any test clicks it.
        wait_for("document.querySelectorAll('#grid > *').length > 0");
        // The cards have ended their entrance before they are pressed.
        wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
    }

    // The open dialog's window, once the program shows it beside its main window.
    std::string wait_for_dialog()
    {
        std::string dialog;
        // Polls the program's visible windows until one differs from the main window. If several
        // differ, the last one listed is kept.
        wait_until(
            [&] {
                for (const auto& window : visible_windows_of(session->process().pid())) {
                    if (window != session->window())
                        dialog = window;
                }
                return !dialog.empty();
            },
            kWindowManagerWait);
        // On timeout this records a failure and returns an empty name, which callers check with
        // ASSERT_FALSE.
        EXPECT_FALSE(dialog.empty()) << "no open dialog appeared";
        return dialog;
    }

    // The dialog counts as closed once only one visible window of the program remains.
    void wait_for_dialog_closed()
    {
        EXPECT_TRUE(
            wait_until([&] { return visible_windows_of(session->process().pid()).size() == 1; }, kWindowManagerWait))
            << "the open dialog stayed open";
    }

    // The steps are to open the dialog, activate it with --sync so the keys reach it, and open the
    // location entry with Ctrl+L. Then the path is typed and Return answers. An ASSERT here leaves
    // only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void import_by_dialog(const std::string& path)
    {
        click(".import-card");
        std::string dialog = wait_for_dialog();
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(xdotool({ "windowactivate", "--sync", dialog }));
        ASSERT_TRUE(hold_keys("ctrl+l"));
        ASSERT_TRUE(type_text(path));
        std::this_thread::sleep_for(milliseconds(200));
        ASSERT_TRUE(press_keys("Return"));
        wait_for_dialog_closed();
    }

    // The lines of the program's output in which GLib reports a failed check ("CRITICAL").
    std::vector<std::string> critical_lines()
    {
        std::vector<std::string> lines;
        // Reads the program's whole output captured so far, one line at a time.
        std::istringstream output(session->log());
        for (std::string line; std::getline(output, line);) {
            if (line.find("CRITICAL") != std::string::npos)
                lines.push_back(line);
        }
        return lines;
    }

    std::vector<std::string> app_ids()
    {
        std::vector<std::string> ids;
        // Each entry directly under the apps folder is one app, named by its id.
        for (const auto& entry : std::filesystem::directory_iterator(apps_dir()))
            ids.push_back(entry.path().filename());
        // Sorted so comparisons do not depend on the order the directory lists its entries in.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(ImportTest, DialogImportOpensTheAppFromTheLocalServer)
{
    std::string bundle = make_bundle("Hello World.zip", { { "index.html", kRelayAppPage } });
    ASSERT_NO_FATAL_FAILURE(import_by_dialog(bundle));
    // The id comes from the file name "Hello World.zip": the extension is dropped and the space
    // becomes "-".
    wait_for("currentAppId === 'Hello-World'");

    // The local server's port is read from the page, so the expected frame address matches
    // whatever port it took.
    int port = js("return serverPort;").get<int>();
    std::string address = "http://127.0.0.1:" + std::to_string(port) + "/Hello-World/index.html";
    auto state = page_state();
    EXPECT_EQ(state["title"], "Hello World");
    EXPECT_EQ(state["frame"], address);
    EXPECT_EQ(state["library"], false);
    EXPECT_EQ(state["app"], true);
    EXPECT_EQ(state["back"], true);
    EXPECT_EQ(state["toast"], nullptr);
    EXPECT_EQ(wait_for_hosted_app(), address);
    // The library behind the app was listed again with the new card.
    EXPECT_EQ(js("return Array.from(document.querySelectorAll('#grid .name'), (name) => name.textContent);").dump(),
        R"(["Import .zip","Hello World"])");
}

// A real Return answers the dialog, and nothing on the way reports a failed check.
TEST_F(ImportTest, ConfirmingTheDialogWithReturnReportsNoFailedCheck)
{
    std::string first = make_bundle("first.zip", { { "index.html", kRelayAppPage } });
    std::string second = make_bundle("second.zip", { { "index.html", kRelayAppPage } });
    ASSERT_NO_FATAL_FAILURE(import_by_dialog(first));
    wait_for("currentAppId === 'first'");
    // Going back brings the library with two cards, the import card and "first". The animation
    // wait repeats SetUp's, so the next click lands on a settled card.
    click("#back-btn");
    wait_for("currentAppId === null && document.querySelectorAll('#grid > *').length === 2");
    wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
    ASSERT_NO_FATAL_FAILURE(import_by_dialog(second));
    wait_for("currentAppId === 'second'");
    EXPECT_EQ(app_ids(), (std::vector<std::string> { "first", "second" }));
    // Both dialog answers went through Return, and no line of the output reports a GLib failed
    // check.
    EXPECT_EQ(critical_lines(), std::vector<std::string>());
}

// The id comes from the file's name, and the same file imported again is a second app
// beside the first: its storage starts as the bundle left it, never with the first app's
// files. A folder "data" in the bundle is where the storage starts.
TEST_F(ImportTest, ImportingAFileAgainMakesASecondAppWithItsOwnStorage)
{
    std::string plain = make_bundle("My Notes.zip", { { "index.html", kRelayAppPage } });
    std::string seeded = make_bundle("Seeded.zip", { { "index.html", kRelayAppPage }, { "data/seed.txt", "seed" } });
    auto import_and_open = [&](const std::string& bundle) {
        // Imports through the page API rather than the dialog, lists the library again and opens
        // the app. The answer is the info object, dumped to text for comparison.
        auto info = js("return window.trelvo.invoke('import_zip', { path: " + nlohmann::json(bundle).dump()
            + " }).then((info) => refreshLibrary().then(() => { openApp(info); return info; }));");
        wait_for_hosted_app();
        return info.dump();
    };
    // ordered_json keeps the keys in the order the bridge's messages use: channel, id, op, args.
    auto request = [](int id, const std::string& op, nlohmann::ordered_json args) {
        return nlohmann::ordered_json { { "channel", "trelvo-fs" }, { "id", id }, { "op", op },
            { "args", std::move(args) } };
    };
    // Builds the exact reply text the bridge sends for a successful request with this id.
    auto answer = [](int id, const std::string& result) {
        return R"({"channel":"trelvo-fs","id":)" + std::to_string(id) + R"(,"ok":true,"result":)" + result + "}";
    };

    EXPECT_EQ(import_and_open(plain), R"({"id":"My-Notes","name":"My Notes"})");
    EXPECT_EQ(
        bridge(request(1, "writeTextFile", { { "path", "a.txt" }, { "data", "first" } })).dump(), answer(1, "null"));

    // The same file again gets the id "My-Notes-2". Its storage is empty, so "a.txt" from the
    // first app is absent there.
    EXPECT_EQ(import_and_open(plain), R"({"id":"My-Notes-2","name":"My Notes"})");
    EXPECT_EQ(bridge(request(2, "readDir", { { "path", "" } })).dump(), answer(2, "[]"));
    EXPECT_EQ(bridge(request(3, "exists", { { "path", "a.txt" } })).dump(), answer(3, "false"));
    // The first app's file stays in its own data folder.
    EXPECT_EQ(testing::read_file(apps_dir() + "/My-Notes/data/a.txt"), "first");

    EXPECT_EQ(import_and_open(seeded), R"({"id":"Seeded","name":"Seeded"})");
    // The bundle's "data/seed.txt" shows up at the root of the new app's storage.
    EXPECT_EQ(bridge(request(4, "readDir", { { "path", "" } })).dump(),
        answer(4, R"([{"name":"seed.txt","is_directory":false,"is_file":true}])"));
    EXPECT_EQ(bridge(request(5, "readTextFile", { { "path", "seed.txt" } })).dump(), answer(5, R"("seed")"));
    EXPECT_EQ(app_ids(), (std::vector<std::string> { "My-Notes", "My-Notes-2", "Seeded" }));
}

TEST_F(ImportTest, FailingDialogImportShowsTheHostTextAlone)
{
    std::string bundle = make_bundle("broken.zip", { { "readme.txt", "no page here" } });
    ASSERT_NO_FATAL_FAILURE(import_by_dialog(bundle));
    // The failure shows only as a toast, so the test waits for it to become visible.
    wait_for("document.getElementById('toast').classList.contains('visible')");

    auto state = page_state();
    EXPECT_EQ(state["toast"], kNoIndexText);
    EXPECT_EQ(state["currentAppId"], nullptr);
    EXPECT_EQ(state["library"], true);
    // A failed import leaves no folder behind in the apps directory.
    EXPECT_EQ(app_ids(), std::vector<std::string>());
}

TEST_F(ImportTest, CancellingTheDialogChangesNothing)
{
    auto before = page_state();
    click(".import-card");
    std::string dialog = wait_for_dialog();
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(xdotool({ "windowactivate", "--sync", dialog }));
    // Escape cancels the dialog without choosing a file.
    ASSERT_TRUE(press_keys("Escape"));
    wait_for_dialog_closed();
    // A short pause lets any late effect of the cancel reach the page before its state is compared
    // with the state taken before.
    std::this_thread::sleep_for(milliseconds(300));

    EXPECT_EQ(page_state().dump(), before.dump());
    // Only the import card is on the grid.
    EXPECT_EQ(js("return document.querySelectorAll('#grid > *').length;"), 1);
    EXPECT_EQ(app_ids(), std::vector<std::string>());
    EXPECT_EQ(critical_lines(), std::vector<std::string>());
}

TEST_F(ImportTest, DroppedBundleOpensTheImportedApp)
{
    // The extension is upper case, and the id still drops it to give "dropped".
    std::string bundle = make_bundle("dropped.ZIP", { { "index.html", kRelayAppPage } });
    // drop() reports whether the page's drop overlay was shown while dragging. The import itself
    // is checked afterwards.
    EXPECT_TRUE(drop({ bundle })) << "the drop overlay did not show while dragging";
    wait_for("currentAppId === 'dropped'");

    auto state = page_state();
    EXPECT_EQ(state["overlay"], false);
    EXPECT_EQ(state["title"], "dropped");
    EXPECT_EQ(state["back"], true);
    int port = js("return serverPort;").get<int>();
    EXPECT_EQ(wait_for_hosted_app(), "http://127.0.0.1:" + std::to_string(port) + "/dropped/index.html");
}

TEST_F(ImportTest, DroppedBadBundleShowsImportFailed)
{
    std::string bundle = make_bundle("bad.zip", { { "page.html", "<p>no index</p>" } });
    EXPECT_TRUE(drop({ bundle }));
    wait_for("document.getElementById('toast').classList.contains('visible')");

    auto state = page_state();
    // Unlike the dialog's toast, a failed drop puts "Import failed: " before the host's text.
    EXPECT_EQ(state["toast"], "Import failed: " + kNoIndexText);
    EXPECT_EQ(state["overlay"], false);
    EXPECT_EQ(state["currentAppId"], nullptr);
    EXPECT_EQ(app_ids(), std::vector<std::string>());
}

TEST_F(ImportTest, DroppedFileThatIsNotAZipBringsNothing)
{
    testing::write_file(temp / "notes.txt", "just text");
    auto before = page_state();
    EXPECT_TRUE(drop({ temp / "notes.txt" }));
    // The overlay is hidden once the drag ends. The pause after it gives any import time to start
    // before the unchanged state is checked.
    wait_for("!document.getElementById('drop-overlay').classList.contains('visible')");
    std::this_thread::sleep_for(milliseconds(500));

    EXPECT_EQ(page_state().dump(), before.dump());
    EXPECT_EQ(app_ids(), std::vector<std::string>());
}

} // namespace
} // namespace trelvo::e2e
