/*
 * Provides the end-to-end test fixture's helpers. Each one drives a running program either through
 * its DesktopSession (scripts in the launcher page, clicks, captured output) or through X input
 * tools such as xdotool. Waits that read output start from a byte offset taken before the action,
 * so lines written by earlier steps are not mistaken for new ones. Requests to the hosted app go
 * by postMessage from the launcher page into the frame; the relay script forwards them to its
 * parent and posts the reply back under the caller's token. launch must succeed before any helper
 * that touches session.
 */
#include "desktop_test.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "background.h"
#include "testing/x_display.h"

namespace trelvo::e2e {

// Ignores any message that is not from the parent or not on the "e2e-request" channel, so the
// relay's own answers and the app's bridge replies never loop back into it. Ping, go and history
// are answered before they act, because navigating unloads the page and a later answer would be
// lost. For a bridge request, a one-shot listener waits for the "trelvo-fs" reply whose id
// matches, removes itself and returns that reply wrapped with the caller's token. A message
// without a request object gets no answer.
const char kRelayScript[] = R"(<script>
window.addEventListener("message", (event) => {
  const data = event.data;
  if (event.source !== parent || !data || data.channel !== "e2e-request") return;
  const answer = (fields) => parent.postMessage(Object.assign({ channel: "e2e-result", token: data.token }, fields), "*");
  if (data.ping) { answer({ href: location.href, since: performance.timeOrigin }); return; }
  if (data.go) { answer({}); location.href = data.go; return; }
  if (data.history) { answer({}); history.go(data.history); return; }
  const request = data.request;
  const onReply = (reply) => {
    if (reply.source !== parent || !reply.data || reply.data.channel !== "trelvo-fs") return;
    if (!request || reply.data.id !== request.id) return;
    window.removeEventListener("message", onReply);
    answer({ reply: reply.data });
  };
  window.addEventListener("message", onReply);
  parent.postMessage(request, "*");
});
</script>)";

// The body is inserted as raw markup with no escaping, so a page built here can hold frames or
// scripts of its own and still answer pings and relay requests.
std::string relay_page(const std::string& body)
{
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>relay</title></head>
<body style="background:#fff;color:#222;font:16px sans-serif">
)" + body
        + "\n" + kRelayScript + "\n</body></html>\n";
}

// The default page that add_app installs when no page is given.
const std::string kRelayAppPage = relay_page("<h1>Hosted test app</h1>");

// Prints the program's whole captured output only when the test has failed and a session exists,
// so passing runs stay quiet.
void DesktopTest::TearDown()
{
    if (HasFailure() && session)
        std::cerr << "---- the program's output ----\n" << session->log() << "------------------------------\n";
}

// A failed start aborts only this method through ASSERT_TRUE and leaves session as it was (null on
// a first launch). A successful start replaces any earlier session.
void DesktopTest::launch(const std::vector<std::string>& arguments)
{
    auto started = DesktopSession::start(temp.path(), data_home, arguments);
    ASSERT_TRUE(started) << started.error_text();
    session = std::move(*started);
}

// A failed evaluation is recorded as a non-fatal failure and answered with JSON null, so the test
// keeps running and its later comparisons fail against null.
nlohmann::ordered_json DesktopTest::js(const std::string& body)
{
    auto value = session->eval(body);
    if (!value) {
        ADD_FAILURE() << value.error_text();
        return nullptr;
    }
    return *value;
}

// Hands the script condition and the timeout, converted to milliseconds, to the session's own
// wait; a timeout is a non-fatal failure carrying the session's error text.
void DesktopTest::wait_for(const std::string& condition, int timeout_ms)
{
    auto held = session->wait_for(condition, std::chrono::milliseconds(timeout_ms));
    EXPECT_TRUE(held) << held.error_text();
}

void DesktopTest::click(const std::string& selector)
{
    auto clicked = session->click(selector);
    EXPECT_TRUE(clicked) << clicked.error_text();
}

// Re-reads the whole log on every poll and needs an exact match of the text after the prefix. A
// `from` taken before an action keeps the same line written earlier from counting.
void DesktopTest::wait_for_hook_line(const std::string& line, size_t from, int timeout_ms)
{
    bool written = wait_until(
        [&] {
            auto lines = hook_lines(from);
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        std::chrono::milliseconds(timeout_ms));
    EXPECT_TRUE(written) << "the test hook never wrote: " << line;
}

// Every pair of address and reason becomes one exact hook line, so two addresses give four
// candidate lines; seeing any one of them after `from` is enough. The wait is fixed at 8000 ms.
void DesktopTest::wait_for_refused_load(const std::vector<std::string>& addresses, size_t from)
{
    std::vector<std::string> refusals;
    for (const std::string& address : addresses) {
        for (const char* reason : { "Load request cancelled", "Frame load interrupted" })
            refusals.push_back("load failed " + address + ": " + reason);
    }
    bool written = wait_until(
        [&] {
            return std::ranges::any_of(hook_lines(from),
                [&](const std::string& line) { return std::ranges::find(refusals, line) != refusals.end(); });
        },
        std::chrono::milliseconds(8000));
    // The failure message joins the addresses with " or ", e.g. "a or b".
    std::string shown;
    for (const std::string& address : addresses)
        shown += (shown.empty() ? "" : " or ") + address;
    EXPECT_TRUE(written) << "the test hook never reported a refused load of " << shown;
}

// An offset at or past the end of the log yields no lines rather than throwing from substr. If
// `from` falls inside a line, the rest of that line is read as a whole line and counts only if the
// prefix begins exactly at `from`.
std::vector<std::string> DesktopTest::hook_lines(size_t from)
{
    const std::string prefix = "test hook: ";
    std::vector<std::string> lines;
    std::string output = session->log();
    std::istringstream text(output.size() > from ? output.substr(from) : "");
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with(prefix))
            lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

// The log offset is taken before the click so that only the menu report this click causes is read.
// Button 3 is the right button. Only the first "context menu:" hook line is used; it is split on
// whitespace into the items, and any later lines are ignored.
std::vector<std::string> DesktopTest::open_context_menu(const std::string& selector, int x, int y)
{
    const std::string prefix = "context menu:";
    size_t from = session->log().size();
    auto centre = session->screen_centre(selector);
    EXPECT_TRUE(centre) << centre.error_text();
    if (!centre)
        return {};
    // Moves the screen centre to the requested point inside the element. E.g. for an element 100
    // by 40 pixels with x 10 and y 5, the centre shifts by 10 - 50 = -40 and 5 - 20 = -15.
    if (x >= 0 && y >= 0) {
        auto size = js("const r = document.querySelector(" + nlohmann::json(selector).dump()
            + ").getBoundingClientRect(); return [Math.round(r.width / 2), Math.round(r.height / 2)];");
        centre->first += x - size[0].get<int>();
        centre->second += y - size[1].get<int>();
    }
    EXPECT_TRUE(move_pointer(centre->first, centre->second));
    EXPECT_TRUE(click_button(3));
    std::vector<std::string> items;
    bool shown = wait_until(
        [&] {
            for (const std::string& line : hook_lines(from)) {
                if (!line.starts_with(prefix))
                    continue;
                std::istringstream words(line.substr(prefix.size()));
                for (std::string word; words >> word;)
                    items.push_back(word);
                return true;
            }
            return false;
        },
        kWindowManagerWait);
    EXPECT_TRUE(shown) << "no context menu was reported";
    return items;
}

// E.g. items reload, |, go-back(off), quit with action quit give "Down Down": reload adds one
// Down, the separator and the disabled item add none. If `action` is not in the list, every
// choosable item adds a Down. The key string is passed as one argument, keys are pressed 50 ms
// apart, then Return.
void DesktopTest::choose_menu_item(const std::vector<std::string>& items, const std::string& action)
{
    // Down goes from item to item, past separators and items that cannot be chosen now.
    std::string keys = "Down";
    for (const std::string& item : items) {
        if (item == action)
            break;
        if (item != "|" && !item.ends_with("(off)"))
            keys += " Down";
    }
    auto pressed = xdotool({ "key", "--delay", "50", keys, "Return" });
    EXPECT_TRUE(pressed) << pressed.error_text();
}

// Writes the files straight to disk without the running program; the name record is a JSON object
// holding only "name".
void DesktopTest::add_app(const std::string& id, const std::string& name, const std::string& page)
{
    std::filesystem::create_directories(apps_dir() + "/" + id);
    testing::write_file(apps_dir() + "/" + id + "/index.html", page);
    testing::write_file(apps_dir() + "/" + id + "/.trelvo-desktop.json", nlohmann::json { { "name", name } }.dump());
}

// Lays the files out under bundle-<file_name> in the work directory, creating each file's parent
// directories, then zips that tree. The shell first changes into the source so archive entries are
// relative to it. The two paths travel as $0 and $1, not spliced into the command text. A second
// call with the same name adds to the same source directory.
std::string DesktopTest::make_bundle(const std::string& file_name, const std::map<std::string, std::string>& files)
{
    std::string source = temp / ("bundle-" + file_name);
    std::filesystem::create_directories(source);
    for (const auto& [path, content] : files) {
        std::filesystem::create_directories(std::filesystem::path(source + "/" + path).parent_path());
        testing::write_file(source + "/" + path, content);
    }
    std::string bundle = temp / file_name;
    auto zipped = run_program({ "sh", "-c", "cd \"$0\" && zip -q -r \"$1\" .", source, bundle });
    EXPECT_TRUE(zipped) << zipped.error_text();
    return bundle;
}

// Moves the launcher window to a fixed place, starts the drag source at 20,20 with the paths as
// arguments, and waits for its first visible window. The drag presses at the source window's
// centre, glides to the launcher's centre and then 10 pixels further each way, and checks the
// overlay before releasing. The release happens even when the overlay never showed. A missing
// geometry returns false before any button is pressed.
bool DesktopTest::drop(const std::vector<std::string>& paths)
{
    EXPECT_TRUE(xdotool({ "windowmove", "--sync", session->window(), "400", "100" }));
    std::vector<std::string> argv { TRELVO_E2E_DRAG_SOURCE, "20", "20" };
    argv.insert(argv.end(), paths.begin(), paths.end());
    drag_source.emplace(start_in_background(argv, temp / "drag-source.log"));
    std::string source_window;
    wait_until(
        [&] {
            auto windows = visible_windows_of(drag_source->pid());
            if (!windows.empty())
                source_window = windows.front();
            return !source_window.empty();
        },
        kWindowManagerWait);
    EXPECT_FALSE(source_window.empty()) << "the drag source showed no window";
    auto from = window_geometry(source_window);
    auto to = window_geometry(session->window());
    EXPECT_TRUE(from && to);
    if (!from || !to)
        return false;
    int from_x = from->x + from->width / 2, from_y = from->y + from->height / 2;
    int to_x = to->x + to->width / 2, to_y = to->y + to->height / 2;
    EXPECT_TRUE(move_pointer(from_x, from_y));
    EXPECT_TRUE(press_button());
    EXPECT_TRUE(glide_pointer(from_x, from_y, to_x, to_y));
    EXPECT_TRUE(glide_pointer(to_x, to_y, to_x + 10, to_y + 10));
    auto overlay = session->wait_for(
        "document.getElementById('drop-overlay').classList.contains('visible')", kWindowManagerWait);
    EXPECT_TRUE(release_button());
    return bool(overlay);
}

// Scans every numeric entry of /proc. The command name lies between the first '(' and the last
// ')', since a name may itself hold spaces or parentheses; the state and the parent pid follow
// after ") ". E.g. "42 (my prog) S 7 ..." gives name "my prog" and parent 7. A process that
// vanished mid-scan reads as empty and is skipped.
std::vector<pid_t> children_named(pid_t parent, const std::string& name)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
        size_t open = stat.find('(');
        size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        pid_t parent_pid = 0;
        rest >> state >> parent_pid;
        if (parent_pid == parent && stat.substr(open + 1, close - open - 1) == name)
            found.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
    return found;
}

namespace {

// A script that sends `fields` (a script expression for an object; JSON text is one) with
// the channel and a token to the hosted app in the frame and answers the app's message
// that carries the same token, or null when none came within `wait_ms`.
std::string ask_hosted_app(const std::string& fields, int wait_ms)
{
    return R"(
const frame = document.getElementById("app-frame").contentWindow;
return new Promise((resolve) => {
  const token = Math.random();
  const listener = (event) => {
    if (!event.data || event.data.channel !== "e2e-result" || event.data.token !== token) return;
    finish(event.data);
  };
  const finish = (value) => { clearTimeout(timer); window.removeEventListener("message", listener); resolve(value); };
  const timer = setTimeout(() => finish(null), )"
        + std::to_string(wait_ms) + R"();
  window.addEventListener("message", listener);
  frame.postMessage(Object.assign()"
        + fields + R"(, { channel: "e2e-request", token }), "*");
});)";
}

} // namespace

// JSON text is also a valid script expression, so the request can go through bridge_script
// unchanged.
nlohmann::ordered_json DesktopTest::bridge(const nlohmann::ordered_json& request, int wait_ms)
{
    return bridge_script(request.dump(), wait_ms);
}

// Wraps the request as { request: ... } so the relay forwards it, and returns the "reply" field of
// the relay's answer. A null answer, from the timeout or from a failed js call, becomes the string
// "no reply".
nlohmann::ordered_json DesktopTest::bridge_script(const std::string& request, int wait_ms)
{
    auto answer = js(ask_hosted_app("{ request: " + request + " }", wait_ms));
    return answer.is_object() ? answer["reply"] : nlohmann::ordered_json("no reply");
}

// Pings with a 300 ms window per attempt, for up to 8000 ms in all, and keeps the first href an
// answer carries. It calls session->eval rather than js, so attempts that fail while the frame
// loads do not fail the test. It returns an empty string on timeout.
std::string DesktopTest::wait_for_hosted_app()
{
    std::string address;
    bool answered = wait_until(
        [&] {
            auto answer = session->eval(ask_hosted_app("{ ping: true }", 300));
            if (answer && answer->is_object() && (*answer)["href"].is_string())
                address = (*answer)["href"].get<std::string>();
            return !address.empty();
        },
        std::chrono::milliseconds(8000));
    EXPECT_TRUE(answered) << "the hosted app in the frame never answered";
    return address;
}

// True when the relay answered within 2000 ms. For go and history the answer comes before the app
// navigates, so it says nothing about the new page.
bool DesktopTest::tell_hosted_app(const nlohmann::ordered_json& fields)
{
    return js(ask_hosted_app(fields.dump(), 2000)).is_object();
}

// The rejection is turned into an object so its value comes back as data rather than failing the
// evaluation. A resolved call or a failed js call adds a failure and returns "". A rejection value
// that is not a string makes get<std::string> throw.
std::string DesktopTest::command_error(const std::string& command, const nlohmann::ordered_json& args)
{
    auto error = js("return window.trelvo.invoke(" + nlohmann::json(command).dump() + ", " + args.dump()
        + ").then(() => 'resolved', (error) => ({ rejected: error }));");
    if (!error.is_object() || !error.contains("rejected")) {
        ADD_FAILURE() << command << " did not fail: " << error.dump();
        return "";
    }
    return error["rejected"].get<std::string>();
}

// The window is activated with --sync first so the key chord reaches it and not another window.
// ASSERT stops the test if the process has not exited within 10000 ms; otherwise the exit status
// must be 0.
void DesktopTest::expect_alt_f4_ends_the_program()
{
    auto activated = xdotool({ "windowactivate", "--sync", session->window() });
    EXPECT_TRUE(activated) << activated.error_text();
    EXPECT_TRUE(press_keys("alt+F4"));
    auto status = session->process().exit_code_within(std::chrono::milliseconds(10000));
    ASSERT_TRUE(status.has_value()) << "the program still runs after Alt+F4";
    EXPECT_EQ(*status, 0);
}

// Uses each element's computed display, so a view hidden by a stylesheet counts as not shown;
// toast text is null unless the toast shows. currentAppId is a global of the launcher page.
// ordered_json keeps the keys in this order, so tests can compare the dump as text.
nlohmann::ordered_json DesktopTest::page_state()
{
    return js(R"(
const shown = (id) => getComputedStyle(document.getElementById(id)).display !== "none";
return {
  currentAppId,
  title: document.getElementById("app-title").textContent,
  frame: document.getElementById("app-frame").getAttribute("src"),
  library: shown("library-view"),
  app: shown("app-view"),
  back: shown("back-btn"),
  overlay: shown("drop-overlay"),
  toast: shown("toast") ? document.getElementById("toast").textContent : null,
};)");
}

} // namespace trelvo::e2e
