// The bridge under a hosted app's pressure: a text of hundreds of megabytes, or a
// flood of large messages without the page's key, leave the window to its user (Close
// and Alt+F4 end the program within seconds); a launcher page reloaded while a large
// write's pieces are on their way starts clean, so a zip dropped afterwards opens; and
// a write too large for the web process is answered with an error while the web
// process lives on.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

const std::string kLauncher = "trelvo://localhost/index.html";
// A page element that fills the frame, so that a click at the frame's centre lands on it.
const std::string kFill = R"(style="position:fixed;inset:0;display:block;width:100%;height:100%;font-size:40px")";

// The hosted app: the relay page, plus a script that starts `script` (JavaScript)
// once the test asks for it with {"start": true}, and its own file-bridge client
// `bridge(op, args)`.
std::string pressing_page(const std::string& script, const std::string& body = "<h1>Pressing app</h1>")
{
    return relay_page(body + R"(
<script>
let nextId = 1;
const waiting = new Map();
window.addEventListener("message", (event) => {
  const data = event.data;
  if (event.source !== parent || !data) return;
  if (data.channel === "trelvo-fs" && waiting.has(data.id)) {
    waiting.get(data.id)(data);
    waiting.delete(data.id);
  }
  if (data.channel !== "e2e-request" || !data.start) return;
  parent.postMessage({ channel: "e2e-result", token: data.token }, "*");
  setTimeout(() => {
)" + script
        + R"(
  }, 0);
});
function bridge(op, args) {
  const id = "pressing-" + nextId++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    parent.postMessage({ channel: "trelvo-fs", id, op, args }, "*");
  });
}
</script>)");
}

class BridgePressureTest : public DesktopTest {
protected:
    // Starts the program with the app `id` whose page is `page` and opens the app.
    void open_app(const std::string& id, const std::string& page)
    {
        add_app(id, "Pressing", page);
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length === 2");
        js("openApp({ id: '" + id + "', name: 'Pressing' }); return null;");
        wait_for_hosted_app();
    }
};

struct PressureCase {
    std::string name;
    std::string script; // run in the hosted app once it has started
    bool alt_f4; // closed by the window manager's Alt+F4, else by the titlebar's Close
    int wait_ms { 8000 }; // how long the app goes on before the window is closed
};

class WindowUnderPressureTest : public BridgePressureTest, public ::testing::WithParamInterface<PressureCase> { };

// A text of 256 MiB with the characters JSON escapes, written once.
const std::string kLargeText = R"(const text = 'a line of "quoted" text\n'.repeat(256 * 1024 * 1024 / 24);
bridge("writeTextFile", { path: "large.txt", data: text });)";
// Texts of 256 MiB written one after another: the host always has one to take.
const std::string kLargeTexts = R"(const text = 'a line of "quoted" text\n'.repeat(256 * 1024 * 1024 / 24);
(async () => { for (let i = 0; ; i++) await bridge("writeTextFile", { path: "large-" + (i % 2) + ".txt", data: text }); })();)";
// Messages of 4 MiB straight to the shell's message handler, each a call in form but
// for its key: a first line as long as the key, then a line of opening brackets.
const std::string kKeylessFlood
    = R"(const message = "0".repeat(64) + "\n" + "[".repeat(4 * 1024 * 1024) + "\n{}\nlist_apps";
const handler = window.webkit.messageHandlers.trelvo;
setInterval(() => { for (let i = 0; i < 2; i++) handler.postMessage(message).catch(() => {}); }, 100);)";

TEST_P(WindowUnderPressureTest, ClosingEndsTheProgramWithinSeconds)
{
    ASSERT_NO_FATAL_FAILURE(open_app("pressing", pressing_page(GetParam().script)));
    ASSERT_TRUE(tell_hosted_app({ { "start", true } })) << "the hosted app did not start";
    // A text has reached the host by then, and the flood has been going for a while.
    std::this_thread::sleep_for(milliseconds(GetParam().wait_ms));
    if (GetParam().alt_f4) {
        expect_alt_f4_ends_the_program();
        return;
    }
    auto centre = session->screen_centre("#titlebar-close");
    ASSERT_TRUE(centre) << centre.error_text();
    EXPECT_TRUE(move_pointer(centre->first, centre->second));
    EXPECT_TRUE(click_button(1));
    auto status = session->process().exit_code_within(milliseconds(10000));
    ASSERT_TRUE(status.has_value()) << "the program still runs after a click on Close";
    EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Pressures, WindowUnderPressureTest,
    ::testing::Values(PressureCase { "LargeTextCloseButton", kLargeText, false },
        PressureCase { "LargeTextsAltF4", kLargeTexts, true, 15000 },
        PressureCase { "KeylessFloodCloseButton", kKeylessFlood, false },
        PressureCase { "KeylessFloodAltF4", kKeylessFlood, true }),
    [](const auto& info) { return info.param.name; });

// The app sends the top page to the launcher's own address right after asking for a
// write of 96 MiB, whose pieces are then on their way: the launcher page comes back
// without them, and a zip dropped afterwards is imported and opened.
TEST_F(BridgePressureTest, AfterAReloadDuringALargeWriteADroppedZipOpens)
{
    const std::string script = R"(const bytes = new Uint8Array(96 * 1024 * 1024);
for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
const data = bytes.toBase64();
document.body.addEventListener("click", () => {
  bridge("writeFile", { path: "large.bin", data });
  top.location = ")"
        + kLauncher + R"(";
}, { once: true });
parent.postMessage({ channel: "e2e-armed" }, "*");)";
    ASSERT_NO_FATAL_FAILURE(open_app("pressing", pressing_page(script, "<button " + kFill + ">write</button>")));
    js("window.e2eArmed = false; window.addEventListener('message', (event) => { "
       "if (event.data && event.data.channel === 'e2e-armed') e2eArmed = true; }); return null;");
    ASSERT_TRUE(tell_hosted_app({ { "start", true } })) << "the hosted app did not start";
    wait_for("e2eArmed", 30000);
    size_t from = session->log().size();
    click("#app-frame");
    wait_for_hook_line("load committed " + kLauncher, from, 30000);
    auto back = session->wait_for_page();
    ASSERT_TRUE(back) << back.error_text();
    wait_for("document.querySelectorAll('#grid > *').length === 2", 15000);
    EXPECT_EQ(page_state()["currentAppId"], nullptr);

    std::string bundle = make_bundle("Dropped.zip", { { "index.html", kRelayAppPage } });
    EXPECT_TRUE(drop({ bundle })) << "the drop overlay did not show while dragging";
    wait_for("currentAppId === 'Dropped'", 15000);
    EXPECT_TRUE(fs::exists(apps_dir() + "/Dropped/index.html"));
    EXPECT_EQ(page_state()["title"], "Dropped");
    EXPECT_EQ(wait_for_hosted_app().substr(0, 7), "http://");
}

struct TooLargeCase {
    std::string name;
    std::string request; // JavaScript: the request's fields, made in the hosted app
    std::string error;
};

class TooLargeWriteTest : public BridgePressureTest, public ::testing::WithParamInterface<TooLargeCase> { };

// A write beyond what one write may carry is answered with the error at once, in the
// same web process, which goes on serving the launcher and the app.
TEST_P(TooLargeWriteTest, IsRefusedWithAClearErrorAndTheWebProcessLivesOn)
{
    const std::string script = "const request = " + GetParam().request + R"(;
bridge(request.op, request.args).then((reply) => parent.postMessage({ channel: "e2e-too-large", reply }, "*"));)";
    ASSERT_NO_FATAL_FAILURE(open_app("pressing", pressing_page(script)));
    std::vector<pid_t> web_processes = children_named(session->process().pid(), "WebKitWebProces");
    ASSERT_EQ(web_processes.size(), 1u);
    js("window.e2eReply = null; window.addEventListener('message', (event) => { "
       "if (event.data && event.data.channel === 'e2e-too-large') e2eReply = event.data.reply; }); return null;");
    ASSERT_TRUE(tell_hosted_app({ { "start", true } })) << "the hosted app did not start";
    wait_for("e2eReply !== null", 60000);
    EXPECT_EQ(js("return e2eReply;"),
        nlohmann::ordered_json(
            { { "channel", "trelvo-fs" }, { "id", "pressing-1" }, { "ok", false }, { "error", GetParam().error } }));
    EXPECT_EQ(children_named(session->process().pid(), "WebKitWebProces"), web_processes);
    EXPECT_EQ(page_state()["currentAppId"], "pressing");
    EXPECT_EQ(bridge({ { "channel", "trelvo-fs" }, { "id", 1 }, { "op", "writeTextFile" },
                         { "args", { { "path", "after.txt" }, { "data", "still here" } } } })
                  .dump(),
        R"({"channel":"trelvo-fs","id":1,"ok":true,"result":null})");
    EXPECT_FALSE(fs::exists(apps_dir() + "/pressing/data/large"));
}

INSTANTIATE_TEST_SUITE_P(Writes, TooLargeWriteTest,
    ::testing::Values(
        TooLargeCase { "Text",
            R"({ op: "writeTextFile", args: { path: "large", data: "x".repeat(256 * 1024 * 1024 + 1) } })",
            "the text is longer than 256 Mi characters, the most one writeTextFile can carry" },
        TooLargeCase { "Bytes",
            R"({ op: "writeFile", args: { path: "large", data: "AAAA".repeat(512 * 1024 * 1024 / 3 + 1) } })",
            "the data is larger than 512 MiB, the most one writeFile can carry" }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo::e2e
