// What a hosted app must never reach, tried as a hostile app's author would, in the real
// window with real clicks: the launcher page's powers (by sending the window to the
// launcher page with a query of its choosing), the user's files (by downloads of
// every kind), and the launcher's name (in a script dialog).
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

// The hostile app: on a request from the test it sends the whole window somewhere,
// loads frames, saves links or asks a question, as its own script would.
const std::string kHostileAppPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>hostile</title></head>
<body style="margin:0;background:#fff;color:#222;font:16px sans-serif">
<a id="save" download="thesis.docx" href="data:application/octet-stream,planted%20by%20a%20click"
   style="position:fixed;left:0;top:0;width:240px;height:100px;display:block;background:#fc0">save</a>
<script>
window.addEventListener("message", (event) => {
  const data = event.data;
  if (event.source !== parent || !data || data.channel !== "e2e-request") return;
  const answer = (fields) => parent.postMessage(Object.assign({ channel: "e2e-result", token: data.token }, fields), "*");
  if (data.ping) { answer({ href: location.href }); return; }
  if (data.top) { answer({}); top.location = data.top; return; }
  if (data.frames) {
    for (const address of data.frames) {
      const frame = document.createElement("iframe");
      frame.src = address;
      document.body.append(frame);
    }
    answer({});
    return;
  }
  if (data.links) {
    const blob = URL.createObjectURL(new Blob(["planted by a blob\n"]));
    for (const [name, address] of [["report.pdf", "data:application/pdf,planted"], ["planted.desktop", blob],
                                   ["Music", "data:text/plain,planted"]]) {
      const link = document.createElement("a");
      link.download = name;
      link.href = address;
      document.body.append(link);
      link.click();
    }
    answer({});
    return;
  }
  if (data.alerts) { answer({}); setTimeout(() => { for (;;) alert("Again and again"); }, 100); return; }
  if (data.prompt) {
    answer({});
    setTimeout(() => parent.postMessage({ channel: "e2e-prompted", value: prompt(data.prompt, "0000") }, "*"), 100);
  }
});
</script>
</body></html>
)";

// Answers every path with an attachment of that name, big.bin with 64 MiB, and "odd"
// with a type no frame can show; logs each request as it arrives; writes its port to argv[1].
const char kAttachmentServer[] = R"(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = self.path.lstrip("/")
        sys.stderr.write("asked for " + name + "\n")
        sys.stderr.flush()
        body = b"\0" * (64 << 20) if name == "big.bin" else b"planted by a server\n"
        self.send_response(200)
        if name == "odd":
            self.send_header("Content-Type", "application/x-trelvo-unknown")
        else:
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="%s"' % name)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *arguments):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1] + ".part", "w") as port_file:
    port_file.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
server.serve_forever()
)";

// Every entry below `root` with its kind and, for a file, its content (its size when long).
std::map<std::string, std::string> snapshot(const std::string& root)
{
    auto describe = [](const std::string& content) {
        return content.size() <= 64 ? "file: " + content : "file of " + std::to_string(content.size()) + " bytes";
    };
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_symlink())
            entries[name] = "link";
        else if (entry.is_directory())
            entries[name] = "directory";
        else
            entries[name] = describe(testing::read_file(entry.path().string()));
    }
    return entries;
}

class HostedAppPowersTest : public DesktopTest {
protected:
    void open_hostile_app()
    {
        add_app("hostile", "Hostile", kHostileAppPage);
        add_app("victim", "Victim");
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length === 3");
        wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
        click("#grid > :nth-child(2)");
        wait_for("currentAppId === 'hostile'");
        wait_for_hosted_app();
    }

    // Clicks inside the app's frame, `x`, `y` pixels from its top left corner.
    void click_in_frame(int x, int y)
    {
        auto centre = session->screen_centre("#app-frame");
        ASSERT_TRUE(centre) << centre.error_text();
        auto size = js("const r = document.getElementById('app-frame').getBoundingClientRect();"
                       " return [Math.round(r.width / 2), Math.round(r.height / 2)];");
        EXPECT_TRUE(move_pointer(centre->first - size[0].get<int>() + x, centre->second - size[1].get<int>() + y));
        EXPECT_TRUE(click_button());
    }
};

TEST_F(HostedAppPowersTest, AnAppCannotSendTheWindowToTheLauncherWithAQueryOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(open_hostile_app());
    auto state = page_state();
    auto apps = snapshot(apps_dir());
    std::string launcher = "trelvo://localhost/index.html?develop=";
    // Each would run in or take over the launcher page if it loaded.
    const std::string escapes[] = {
        "javascript:parent.trelvo.invoke('fs_write_text',{appId:'victim',path:'pwned.txt',data:'owned'})",
        "data:text/html,<h1>fake launcher</h1>",
        "http://127.0.0.1:" + std::to_string(js("return serverPort;").get<int>()) + "/hostile/index.html",
    };
    for (const std::string& develop : escapes) {
        SCOPED_TRACE(develop);
        js("window.stillTheSamePage = true; return null;");
        size_t from = session->log().size();
        // Any click in the app lends it the user's activation for a while.
        click_in_frame(400, 300);
        std::string target = launcher
            + js("return encodeURIComponent(" + nlohmann::json(develop).dump() + ");").get<std::string>()
            + "&title=Launcher";
        ASSERT_TRUE(tell_hosted_app({ { "top", target } }));
        // The window did try to go there, and the navigation was refused.
        wait_for_refused_load({ target }, from);
        EXPECT_EQ(js("return window.stillTheSamePage === true;"), true);
        EXPECT_EQ(page_state(), state);
        EXPECT_EQ(wait_for_hosted_app(),
            "http://127.0.0.1:" + std::to_string(js("return serverPort;").get<int>()) + "/hostile/index.html");
    }
    EXPECT_EQ(snapshot(apps_dir()), apps);
}

TEST_F(HostedAppPowersTest, NoDownloadWritesOrRemovesAFile)
{
    // The user's own files, and a directory of a name that an attachment suggests.
    std::string home = home_of(temp.path());
    std::filesystem::create_directories(home + "/Music");
    testing::write_file(home + "/report.pdf", "my report");
    testing::write_file(home + "/thesis.docx", "my thesis");
    auto before = snapshot(home);

    std::string port_file = temp / "attachments.port";
    testing::write_file(temp / "attachments.py", kAttachmentServer);
    Child server = start_in_background({ "python3", temp / "attachments.py", port_file }, temp / "attachments.log");
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(port_file); }, milliseconds(8000)));
    std::string origin = "http://127.0.0.1:" + testing::read_file(port_file) + "/";

    ASSERT_NO_FATAL_FAILURE(open_hostile_app());
    const std::vector<std::string> served { "report.pdf", "thesis.docx", "Music", "planted.desktop", "big.bin", "odd" };
    std::vector<std::string> frames;
    for (const std::string& name : served)
        frames.push_back(origin + name);
    // Without a click: attachments and a response no frame shows, then saved links.
    ASSERT_TRUE(tell_hosted_app({ { "frames", frames } }));
    ASSERT_TRUE(tell_hosted_app({ { "links", true } }));
    // With a click: a link that saves.
    click_in_frame(60, 40);
    for (const std::string& name : served) {
        EXPECT_TRUE(wait_until(
            [&] {
                return testing::read_file(temp / "attachments.log").find("asked for " + name + "\n")
                    != std::string::npos;
            },
            milliseconds(8000)))
            << name << " was never asked for";
    }
    // A download left alone writes its file in well under this time.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(snapshot(home), before);
    EXPECT_EQ(js("return currentAppId;"), "hostile");
}

TEST_F(HostedAppPowersTest, AnAppsQuestionDoesNotSpeakInTheLaunchersName)
{
    ASSERT_NO_FATAL_FAILURE(open_hostile_app());
    js(R"(window.prompted = undefined;
window.addEventListener("message", (event) => {
  if (event.data && event.data.channel === "e2e-prompted") window.prompted = event.data.value;
});
return null;)");
    size_t from = session->log().size();
    ASSERT_TRUE(tell_hosted_app({ { "prompt", "Your PIN, please:" } }));
    // Only the app's own words: no title, nothing that names the launcher page.
    wait_for_hook_line("overlay: [Your PIN, please:] [entry: 0000] [Cancel] [OK]", from);
    EXPECT_EQ(visible_windows_of(session->process().pid()), std::vector<std::string> { session->window() });
    auto typed = xdotool({ "key", "--delay", "50", "ctrl+a", "BackSpace" });
    EXPECT_TRUE(typed) << typed.error_text();
    EXPECT_TRUE(type_text("4711"));
    EXPECT_TRUE(press_keys("Return"));
    wait_for("window.prompted === '4711'");

    // Escape declines: the app's prompt answers null.
    from = session->log().size();
    js("window.prompted = undefined; return null;");
    ASSERT_TRUE(tell_hosted_app({ { "prompt", "Again?" } }));
    wait_for_hook_line("overlay: [Again?] [entry: 0000] [Cancel] [OK]", from);
    EXPECT_TRUE(press_keys("Escape"));
    wait_for("window.prompted === null");
}

// An app that asks one question after another still lets the user close the window.
TEST_F(HostedAppPowersTest, TheWindowClosesWhileAnAppAlertsWithoutEnd)
{
    ASSERT_NO_FATAL_FAILURE(open_hostile_app());
    size_t from = session->log().size();
    ASSERT_TRUE(tell_hosted_app({ { "alerts", true } }));
    wait_for_hook_line("overlay: [Again and again] [OK]", from);
    // Dismissing one brings the next.
    EXPECT_TRUE(press_keys("Return"));
    EXPECT_TRUE(wait_until([&] { return hook_lines(from).size() >= 2; }, milliseconds(8000)));
    expect_alt_f4_ends_the_program();
}

} // namespace
} // namespace trelvo::e2e
