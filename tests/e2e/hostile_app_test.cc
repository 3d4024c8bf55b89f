// The window stays usable whatever the hosted app does: after a print loop, a flood
// of bridge requests or of messages without the page's key, or a script that never
// yields, the window manager's close (Alt+F4) still ends the program within seconds;
// when the web process dies the launcher page comes back and answers.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The hosted app: the relay page, plus a script that starts `hostile` (JavaScript)
// once the test asks for it with {"start": true}.
std::string hostile_page(const std::string& hostile)
{
    return relay_page(R"(<h1>Hostile app</h1>
<script>
window.addEventListener("message", (event) => {
  const data = event.data;
  if (event.source !== parent || !data || data.channel !== "e2e-request" || !data.start) return;
  parent.postMessage({ channel: "e2e-result", token: data.token }, "*");
  setTimeout(() => {
)" + hostile
        + R"(
  }, 0);
});
</script>)");
}

class HostileAppTest : public DesktopTest {
protected:
    // Opens the hosted app whose page runs `hostile` and starts it.
    void open_hostile_app(const std::string& hostile)
    {
        add_app("hostile", "Hostile", hostile_page(hostile));
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length === 2");
        js("openApp({ id: 'hostile', name: 'Hostile' }); return null;");
        wait_for_hosted_app();
        ASSERT_TRUE(tell_hosted_app({ { "start", true } })) << "the hosted app did not start";
    }
};

struct HostileCase {
    std::string name;
    std::string script; // run in the hosted app once it has started
};

class HostileAppCloseTest : public HostileAppTest, public ::testing::WithParamInterface<HostileCase> { };

TEST_P(HostileAppCloseTest, AltF4EndsTheProgramWithinSeconds)
{
    ASSERT_NO_FATAL_FAILURE(open_hostile_app(GetParam().script));
    // Let it run for a while; the window shows no dialog on top of the page.
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_EQ(visible_windows_of(session->process().pid()).size(), 1u);
    expect_alt_f4_ends_the_program();
}

INSTANTIATE_TEST_SUITE_P(Apps, HostileAppCloseTest,
    ::testing::Values(HostileCase { "PrintLoop", "setInterval(() => window.print(), 20);" },
        HostileCase { "EndlessPrint", "for (;;) window.print();" }, HostileCase { "BridgeFlood", R"(let id = 0;
setInterval(() => {
  for (let i = 0; i < 2000; i++) {
    id++;
    parent.postMessage({ channel: "trelvo-fs", id, op: "writeTextFile", args: { path: "flood/" + (id % 50), data: "x" } }, "*");
  }
}, 50);)" },
        HostileCase { "BridgeBurst", R"(for (let id = 1; id <= 200000; id++)
  parent.postMessage({ channel: "trelvo-fs", id, op: "exists", args: { path: "x" } }, "*");)" },
        HostileCase { "KeylessFlood", R"(setInterval(() => {
  for (let i = 0; i < 2000; i++) window.webkit.messageHandlers.trelvo.postMessage("no key\n[]\n{}\nlist_apps").catch(() => {});
}, 50);)" },
        HostileCase { "BusyLoop", "for (;;) {}" }),
    [](const auto& info) { return info.param.name; });

// The titlebar's Close works while the app floods the bridge with more requests than
// the host can serve (each write is flushed to the disk) but few enough that the
// launcher page still runs: the window's own commands do not wait behind them.
TEST_F(HostileAppTest, TheCloseButtonEndsTheProgramDuringABridgeFlood)
{
    ASSERT_NO_FATAL_FAILURE(open_hostile_app(R"(let id = 0;
setInterval(() => {
  for (let i = 0; i < 200; i++) {
    id++;
    parent.postMessage({ channel: "trelvo-fs", id, op: "writeTextFile", args: { path: "flood/" + (id % 50), data: "x" } }, "*");
  }
}, 50);)"));
    std::this_thread::sleep_for(milliseconds(3000));
    click("#titlebar-close");
    auto status = session->process().exit_code_within(milliseconds(8000));
    ASSERT_TRUE(status.has_value()) << "the program still runs after a click on Close";
    EXPECT_EQ(*status, 0);
}

// A web process that dies takes the page with it; the launcher page is loaded afresh
// in a new one, lists the apps and answers, and the storage on disk is untouched.
TEST_F(HostileAppTest, AKilledWebProcessBringsTheLauncherBack)
{
    add_app("notes", "Notes");
    fs::create_directories(apps_dir() + "/notes/data");
    testing::write_file(apps_dir() + "/notes/data/kept.txt", "kept");
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length === 2");
    js("openApp({ id: 'notes', name: 'Notes' }); return null;");
    wait_for_hosted_app();

    auto web_processes = children_named(session->process().pid(), "WebKitWebProces");
    ASSERT_FALSE(web_processes.empty()) << "no web process found";
    for (pid_t pid : web_processes)
        ::kill(pid, SIGKILL);

    auto back = session->wait_for_page();
    ASSERT_TRUE(back) << back.error_text();
    wait_for("document.querySelectorAll('#grid > *').length === 2");
    EXPECT_EQ(page_state()["currentAppId"], nullptr);
    EXPECT_EQ(js("return window.trelvo.invoke('fs_read_text', { appId: 'notes', path: 'kept.txt' });"), "kept");
    EXPECT_EQ(testing::read_file(apps_dir() + "/notes/data/kept.txt"), "kept");
    EXPECT_TRUE(session->process().running());
}

// A question open when the web process dies goes with it: the launcher page that
// comes back is not left covered by it.
TEST_F(HostileAppTest, AQuestionOpenWhenTheWebProcessDiesGoesWithIt)
{
    ASSERT_NO_FATAL_FAILURE(open_hostile_app("prompt('Still there?');"));
    wait_for_hook_line("overlay: [Still there?] [entry: ] [Cancel] [OK]");
    auto web_processes = children_named(session->process().pid(), "WebKitWebProces");
    ASSERT_FALSE(web_processes.empty()) << "no web process found";
    for (pid_t pid : web_processes)
        ::kill(pid, SIGKILL);

    wait_for_hook_line("overlay closed");
    auto back = session->wait_for_page();
    ASSERT_TRUE(back) << back.error_text();
    EXPECT_EQ(page_state()["currentAppId"], nullptr);
    EXPECT_TRUE(session->process().running());
}

} // namespace
} // namespace trelvo::e2e
