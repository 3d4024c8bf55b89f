// The shell's window under the test display: its properties, resizing, moving, the
// page's calls and events, refusal of forged calls from a hosted frame, real file
// drops, the dialog, and how the program ends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "server/server.h"
#include "testing/child_process.h"
#include "testing/scoped_temp_dir.h"
#include "testing/test_hook_client.h"
#include "testing/wait_until.h"
#include "testing/x_display.h"

namespace trelvo::shell {
namespace {

using namespace std::chrono_literals;
using namespace trelvo::testing;

// TRELVO_BIN_DIR comes from the build; every binary these tests start is taken from that
// directory.
const std::string kBin = TRELVO_BIN_DIR;

// How long a wait for the window manager, the X server or the page may last: long
// enough for a loaded machine; every wait ends as soon as its state is reached.
constexpr auto kPatience = 30s;

// The file's content; empty while there is no file.
std::string contents(const std::string& path)
{
    // Reads the whole file in binary mode as it stands at this moment, so a log polled while the
    // program writes shows what has been written so far.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The program's standard output, or its error when it fails.
std::string output_of(const std::vector<std::string>& argv)
{
    // Answering the error text, not "", lets a failed EXPECT_EQ show why the tool failed.
    auto output = run_program(argv);
    return output ? *output : output.error_text();
}

// Sends one line of JavaScript to the test hook at `socket_path`; answers its line,
// or "" when the hook cannot be reached.
std::string evaluate(const std::string& socket_path, const std::string& script)
{
    // The 15-second limit bounds one question; wait_until repeats questions for up to kPatience.
    auto answer = ask_test_hook(socket_path, script, 15s);
    return answer ? *answer : "";
}

// Where `window` stands; all -1 when it cannot be told.
WindowGeometry geometry_of(const std::string& window)
{
    // None of the sizes or places the tests expect is -1, so a failed lookup fails the comparison.
    auto geometry = window_geometry(window);
    return geometry ? *geometry : WindowGeometry { -1, -1, -1, -1 };
}

// Runs an X tool for what it does to the display; its answer is not looked at.
void run_tool(const std::vector<std::string>& argv)
{
    // The result is discarded on purpose; a tool that failed shows up later as a state that never
    // arrives.
    static_cast<void>(run_program(argv));
}

// Starts the binary `name` with `environment` changed, its output going to `output_path`.
Child start_binary(const std::string& name, const std::map<std::string, std::optional<std::string>>& environment,
    const std::string& output_path, const std::function<void()>& before_exec = {})
{
    // The program's path is also its argv[0], and its output goes to output_path, which the tests
    // print when they fail.
    ChildSetup setup;
    setup.log_path = output_path;
    return start_program({ kBin + "/" + name, { kBin + "/" + name }, environment }, setup, before_exec);
}

class WindowTest : public ::testing::Test {
protected:
    void start(const std::string& binary, const std::string& title)
    {
        // Each test gets its own socket, log and data directory inside its temporary directory, so
        // no two tests share state and the program's data stays out of the user's.
        std::map<std::string, std::optional<std::string>> environment {
            { "TRELVO_TEST_SOCKET", m_socket },
            { "TRELVO_TEST_LOG", m_log },
            { "XDG_DATA_HOME", m_temp / "data" },
        };
        m_program = std::make_unique<Child>(start_binary(binary, environment, m_output));
        // The hook answers "" until the program listens and the page exists, so this one loop
        // waits for both; readyState comes back JSON-quoted, hence the escaped quotes.
        bool ready = wait_until([&] { return js("document.readyState") == "\"complete\""; }, kPatience);
        ASSERT_TRUE(ready) << contents(m_output);
        // Polls until xdotool finds a visible window of this pid with exactly this title; the
        // assignment inside the lambda keeps its id for the test.
        ASSERT_TRUE(wait_until([&] { return !(m_window = find_window(m_program->pid(), title)).empty(); }, kPatience));
        // --sync makes xdotool wait until the window is active, so the pointer and key steps that
        // follow reach it.
        run_tool({ "xdotool", "windowactivate", "--sync", m_window });
    }
    std::string js(const std::string& script) { return evaluate(m_socket, script); }
    std::string log() { return contents(m_log); }
    WindowGeometry geometry() { return geometry_of(m_window); }
    // Drives the pointer: "mousemove X Y", "mousedown 1", ... with short pauses between.
    void pointer(const std::vector<std::string>& steps)
    {
        // All steps go into one xdotool command line, each followed by "sleep 0.05": {move(10,
        // 20), "mousedown 1"} becomes "xdotool mousemove 10 20 sleep 0.05 mousedown 1 sleep 0.05",
        // so a whole gesture runs in one process with its pauses.
        std::vector<std::string> argv { "xdotool" };
        for (const std::string& step : steps) {
            std::istringstream words(step);
            for (std::string word; words >> word;)
                argv.push_back(word);
            argv.insert(argv.end(), { "sleep", "0.05" });
        }
        run_tool(argv);
    }
    static std::string move(int x, int y) { return "mousemove " + std::to_string(x) + " " + std::to_string(y); }

    // Declared before the paths built from it, because members are initialised in declaration
    // order.
    ScopedTempDir m_temp;
    std::string m_socket { m_temp / "hook.sock" };
    std::string m_log { m_temp / "log" };
    std::string m_output { m_temp / "output" };
    // A pointer because the program starts only in start(), after construction.
    std::unique_ptr<Child> m_program;
    // The X window id as xdotool prints it; empty until start finds the window.
    std::string m_window;
};

TEST_F(WindowTest, OpensUndecoratedAtItsSizeWithMinimumSizeTitleAndIcon)
{
    ASSERT_NO_FATAL_FAILURE(start("trelvo-desktop-test", "Trelvo Desktop"));
    WindowGeometry g = geometry();
    EXPECT_EQ(g.width, 1080);
    EXPECT_EQ(g.height, 720);
    std::string id = m_window;
    EXPECT_EQ(output_of({ "xprop", "-id", id, "_NET_WM_NAME" }), "_NET_WM_NAME(UTF8_STRING) = \"Trelvo Desktop\"\n");
    // No decorations: the Motif hints' decoration field is 0.
    EXPECT_EQ(output_of({ "xprop", "-id", id, "_MOTIF_WM_HINTS" }),
        "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0\n");
    // WM_NORMAL_HINTS carries the geometry hints create_window set: a minimum of 640 by 480, and
    // no maximum size.
    std::string hints = output_of({ "xprop", "-id", id, "WM_NORMAL_HINTS" });
    EXPECT_NE(hints.find("program specified minimum size: 640 by 480"), std::string::npos) << hints;
    EXPECT_EQ(hints.find("maximum size"), std::string::npos) << hints;
    std::string icon = output_of({ "xprop", "-id", id, "_NET_WM_ICON" });
    // rfind with position 0 checks that the output starts with this text, a 32 by 32 icon; only
    // the first 80 characters are printed on failure, the rest being pixel values.
    EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = \tIcon (32 x 32):", 0), 0u) << icon.substr(0, 80);
    EXPECT_EQ(js("[document.title, location.href]"), "[\"Trelvo Desktop\",\"trelvo://localhost/index.html\"]");
    // The injected trelvo object answers calls with the command's JSON result, which the hook
    // returns as text.
    EXPECT_EQ(js("trelvo.invoke(\"get_develop_mode\")"), "null");
    EXPECT_EQ(js("trelvo.invoke(\"get_server_port\").then((port) => Number.isInteger(port) && port > 0)"), "true");
    // Saves a screenshot of the whole display into the test's temporary directory; nothing here
    // reads it.
    run_tool({ "import", "-window", "root", m_temp / "screen.png" });
}

TEST_F(WindowTest, ResizingFromAnEdgeStopsAtTheMinimumSize)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    WindowGeometry g = geometry();
    // Two pixels inside the bottom-right corner, a point the test expects edge_at to take as the
    // south-east edge.
    int corner_x = g.x + g.width - 2;
    int corner_y = g.y + g.height - 2;
    // Drags far past the minimum: the last point, 100,100 from the window's top left, would leave
    // a window about 100 pixels wide, so only the minimum-size hint can stop it at 640x480.
    pointer({ move(corner_x, corner_y), "mousedown 1", move(corner_x - 100, corner_y - 100), move(g.x + 200, g.y + 150),
        move(g.x + 100, g.y + 100), "mouseup 1" });
    EXPECT_TRUE(wait_until(
        [&] {
            WindowGeometry now = geometry();
            return now.width == 640 && now.height == 480;
        },
        kPatience))
        << geometry().width << "x" << geometry().height;
}

TEST_F(WindowTest, TheDragRegionMovesTheWindowAndADoublePressMaximisesIt)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    WindowGeometry before = geometry();
    // The press at 20,20 from the corner lands on the test page's drag region; the pointer then
    // moves 150 right and 100 down in all, and the window must follow by exactly that.
    pointer({ move(before.x + 20, before.y + 20), "mousedown 1", move(before.x + 60, before.y + 50),
        move(before.x + 120, before.y + 100), move(before.x + 170, before.y + 120), "mouseup 1" });
    EXPECT_TRUE(wait_until([&] { return geometry().x == before.x + 150 && geometry().y == before.y + 100; }, kPatience))
        << geometry().x - before.x << "," << geometry().y - before.y;

    // A press on a child of the marked element moves nothing.
    WindowGeometry moved = geometry();
    // 70,20 lies on a child of the marked element: the page gets the press, and the drag selects
    // text instead of moving the window, as the selection check below shows.
    pointer({ move(moved.x + 70, moved.y + 20), "mousedown 1", move(moved.x + 170, moved.y + 120), "mouseup 1" });
    EXPECT_EQ(geometry().x, moved.x);
    EXPECT_EQ(js("getSelection().toString().length > 0"), "true") << "the page did not see the press";

    // Two clicks 60 ms apart on the drag region make a double press; the maximised state is read
    // from the window manager's property.
    pointer({ move(moved.x + 20, moved.y + 20), "click --repeat 2 --delay 60 1" });
    EXPECT_TRUE(wait_until(
        [&] {
            return output_of({ "xprop", "-id", m_window, "_NET_WM_STATE" }).find("_NET_WM_STATE_MAXIMIZED_VERT")
                != std::string::npos;
        },
        kPatience));
}

TEST_F(WindowTest, CallsReachTheDispatcherAndComeBackExactly)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    // setup runs before the page loads, so its line must open the log.
    EXPECT_EQ(log().rfind("setup\n", 0), 0u) << log();
    // Key order and text survive both ways.
    EXPECT_EQ(js("trelvo.invoke(\"echo\", {z: 1, a: [1, 2, {y: \"\\u00e9\", b: null}]})"),
        "{\"z\":1,\"a\":[1,2,{\"y\":\"\xc3\xa9\",\"b\":null}]}");
    // Called without arguments, the dispatcher receives {} and echo returns it.
    EXPECT_EQ(js("trelvo.invoke(\"echo\")"), "{}");
    EXPECT_EQ(js("trelvo.invoke(\"fail\", {}).then(() => \"resolved\", (e) => [typeof e, e])"),
        "[\"string\",\"it failed: \\\"quoted\\\" and \xc3\xa9\"]");
    // Command names are case-sensitive: Echo reaches the dispatcher, which does not handle it, and
    // the call is rejected with this text.
    EXPECT_EQ(js("trelvo.invoke(\"Echo\", {}).catch((e) => e)"), "\"command Echo not found\"");
    // Commands prefixed "shell:" are checked against what this page may use and are handled
    // without the dispatcher, as the log check below confirms.
    EXPECT_EQ(js("trelvo.invoke(\"shell:dialog.save\", {}).catch((e) => e)"),
        "\"shell command dialog.save is not allowed on this page of window main\"");
    EXPECT_EQ(js("trelvo.invoke(\"shell:event.listen\", {event: \"\"}).catch((e) => e)"),
        "\"invalid argument `event` for command `event.listen`: expected a non-empty string\"");
    std::string calls = log();
    EXPECT_NE(calls.find("call echo {\"z\":1,\"a\":[1,2,{\"y\":\"\xc3\xa9\",\"b\":null}]}\n"), std::string::npos)
        << calls;
    EXPECT_NE(calls.find("call Echo {}\n"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("dialog.save"), std::string::npos) << "shell commands never reach the dispatcher";
}

TEST_F(WindowTest, ArraysOfBytesComeBackAsArraysOfNumbers)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    EXPECT_EQ(
        js("trelvo.invoke(\"echo\", [0, 128, 255, 7]).then((v) => [Array.isArray(v), v])"), "[true,[0,128,255,7]]");
    EXPECT_EQ(js("trelvo.invoke(\"echo\", [9])"), "[9]");
    // Every byte value, more than a mebibyte of them, in order.
    EXPECT_EQ(js("const a = []; for (let i = 0; i < 1048577; i++) a.push((i * 7 + (i >> 8)) & 255);"
                 "return trelvo.invoke(\"echo\", a).then((v) => Array.isArray(v) && v.length === a.length"
                 " && v.every((x, i) => x === a[i]));"),
        "true");
    // Other arrays of numbers are left as they are.
    EXPECT_EQ(js("trelvo.invoke(\"echo\", [])"), "[]");
    // 256 does not fit in a byte, so the array stays JSON and comes back unchanged.
    EXPECT_EQ(js("trelvo.invoke(\"echo\", [1, 256])"), "[1,256]");
    // A fraction or a negative number also keeps an array out of the byte path.
    EXPECT_EQ(js("trelvo.invoke(\"echo\", [1, 2.5, -1])"), "[1,2.5,-1]");
}

// The top-level arguments that are arrays of bytes cross beside the JSON text, under
// any key; other arrays, and every argument of the shell's own commands, stay JSON.
TEST_F(WindowTest, ArraysOfBytesInTheArgumentsCrossAsBytes)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    // a crosses as bytes and is absent from json; mixed holds a string and nested is not top
    // level, so both stay JSON text; the empty array under a key with a line break crosses as
    // bytes, and its key comes back intact.
    EXPECT_EQ(js("trelvo.invoke(\"echo_bytes\", {a: [0, 255, 7], text: \"x\", mixed: [1, \"2\"], \"odd\\nkey\": [],"
                 " nested: {b: [1]}})"),
        "{\"json\":{\"text\":\"x\",\"mixed\":[1,\"2\"],\"nested\":{\"b\":[1]}},\"a\":[0,255,7],\"odd\\nkey\":[]}");
    // A script with statements and a return is run by the hook as a function body. 1048577 is one
    // more than 2^20, so the array passes the mebibyte mark, and (i * 7 + (i >> 8)) & 255 makes
    // every byte value appear in a shifting order; json must then be {} because a was its only
    // member.
    EXPECT_EQ(js("const a = []; for (let i = 0; i < 1048577; i++) a.push((i * 7 + (i >> 8)) & 255);"
                 "return trelvo.invoke(\"echo_bytes\", {a}).then((v) => v.a.length === a.length"
                 " && v.a.every((x, i) => x === a[i]) && JSON.stringify(v.json) === \"{}\");"),
        "true");
    // For an application command [1] would cross as bytes; a shell command's arguments stay JSON,
    // so the validator sees an array and rejects it as not a string.
    EXPECT_EQ(js("trelvo.invoke(\"shell:event.listen\", {event: [1]}).catch((e) => e)"),
        "\"invalid argument `event` for command `event.listen`: expected a non-empty string\"");
}

TEST_F(WindowTest, EventsReachThePageListeners)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    // The test page records each event its listener hears in seen.events.
    EXPECT_EQ(js("trelvo.invoke(\"emit\", {id: \"a\", name: \"A\"})"), "null");
    // deliver only queues the page call, so the test waits for the listener rather than reading at
    // once.
    EXPECT_TRUE(wait_until([&] { return js("seen.events.length") == "1"; }, kPatience));
    EXPECT_EQ(js("seen.events"), "[{\"name\":\"custom-event\",\"payload\":{\"id\":\"a\",\"name\":\"A\"}}]");
    // A stopped listener hears nothing more.
    EXPECT_EQ(js("window.stop = trelvo.listen(\"custom-event\", () => seen.events.push(\"second\")); stop(); "
                 "return trelvo.invoke(\"emit\", \"text\").then(() => new Promise((r) => setTimeout(r, 200)))"
                 ".then(() => seen.events.length);"),
        "2");
    // A count of 2 means only the page's first listener heard the second emit, whose payload is
    // the plain string.
    EXPECT_EQ(js("seen.events[1]"), "{\"name\":\"custom-event\",\"payload\":\"text\"}");
}

TEST_F(WindowTest, AHostedFrameThatPostsDirectlyIsRefusedAndRunsNothing)
{
    ScopedTempDir served;
    write_file(served / "frame.html", read_file(TRELVO_WINDOW_TESTS_DIR "/forged_frame.html"));
    uint16_t port = server::start(served.path());
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    js("const frame = document.createElement(\"iframe\"); frame.src = \"http://127.0.0.1:" + std::to_string(port)
        + "/frame.html\"; document.body.appendChild(frame); return true;");
    // The frame page reports five steps into seen.frame; the test waits for all of them.
    EXPECT_TRUE(wait_until([&] { return js("seen.frame.length") == "5"; }, kPatience)) << js("seen.frame");
    std::string frame = js("seen.frame");
    // The page API is injected only into the top frame of asset-scheme pages, so inside the hosted
    // frame it is undefined.
    EXPECT_NE(frame.find("{\"step\":\"page-api\",\"value\":\"undefined\"}"), std::string::npos) << frame;
    EXPECT_EQ(frame.find("answered"), std::string::npos) << frame;
    // The key is compared before anything else of a message is read: a wrong key, no
    // key and no call at all are refused alike.
    const std::string refusal = "{\"step\":\"refused\",\"value\":\"call refused: the message does not carry this "
                                "page's key\"}";
    std::size_t refusals = 0;
    // Each search starts one past the last match, counting every occurrence of the refusal.
    for (std::size_t at = frame.find(refusal); at != std::string::npos; at = frame.find(refusal, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 3u) << frame;
    // forged_target never reaching the dispatcher shows that no forged message got past the key
    // check.
    EXPECT_EQ(log().find("forged_target"), std::string::npos) << log();
    // The top page stays where it was.
    EXPECT_EQ(js("location.href"), "\"trelvo://localhost/index.html\"");
}

TEST_F(WindowTest, AFileDroppedFromAnotherProgramReachesTheHookAndThePageStays)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    std::string zip = m_temp / "one bundle.zip";
    std::string text = m_temp / "notes.txt";
    write_file(zip, "zip");
    write_file(text, "text");
    std::string source_path = kBin + "/drag-source-helper";
    std::string source_output = m_temp / "source-output";
    ChildSetup source_setup;
    source_setup.log_path = source_output;
    // The helper puts its window at 0,0 and offers both files, in this order, as a URI list.
    Child source_program = start_program({ source_path, { source_path, "0", "0", zip, text } }, source_setup);
    std::string source;
    ASSERT_TRUE(
        wait_until([&] { return !(source = find_window(source_program.pid(), "drag source")).empty(); }, kPatience));
    WindowGeometry target = geometry();
    // Moves the source window 20 pixels past the target's right edge, so the two do not overlap
    // and the drag must cross into the target.
    run_tool({ "xdotool", "windowmove", "--sync", source, std::to_string(target.x + target.width + 20), "100" });
    WindowGeometry from = geometry_of(source);
    int sx = from.x + from.width / 2;
    int sy = from.y + from.height / 2;
    int tx = target.x + target.width / 2;
    int ty = target.y + target.height / 2;
    // The small first moves start the drag inside the source; the pointer then enters the target,
    // moves within it, and waits 0.2 s before release so the motion is seen before the drop.
    pointer({ move(sx, sy), "mousedown 1", move(sx - 10, sy + 10), move(sx - 40, sy + 20), move(tx + 100, ty),
        move(tx, ty), move(tx - 5, ty + 5), "sleep 0.2", "mouseup 1" });
    EXPECT_TRUE(wait_until([&] { return log().find("event drop") != std::string::npos; }, kPatience)) << log();
    // enter must be followed directly by drop, both listing the paths in the order given; over
    // lines are never logged.
    EXPECT_NE(
        log().find("event enter " + zip + " " + text + "\nevent drop " + zip + " " + text + "\n"), std::string::npos)
        << log();
    EXPECT_TRUE(wait_until([&] { return js("seen.events.length") == "2"; }, kPatience)) << js("seen.events");
    EXPECT_EQ(js("seen.events.map((e) => e.name)"), "[\"drag-enter\",\"drag-drop\"]");
    EXPECT_EQ(js("seen.events[1].payload.paths"), "[\"" + zip + "\",\"" + text + "\"]");
    // The drop's position carries x and y, in that order.
    EXPECT_EQ(js("Object.keys(seen.events[1].payload.position)"), "[\"x\",\"y\"]");
    EXPECT_EQ(js("location.href"), "\"trelvo://localhost/index.html\"");
}

TEST_F(WindowTest, TheOpenDialogAnswersThePathOrNull)
{
    ASSERT_NO_FATAL_FAILURE(start("shell-test-app", "Trelvo Desktop"));
    std::string chosen = m_temp / "Picked.ZIP";
    write_file(chosen, "zip");
    // Returns true at once; the promise later writes the chosen path, null or the error text into
    // window.result, which the test polls.
    std::string open = "window.result = \"pending\"; trelvo.dialog.open({multiple: false, title: \"Pick a bundle\", "
                       "filters: [{name: \"Zip\", extensions: [\"zip\"]}]}).then((p) => result = p, (e) => result = "
                       "\"error: \" + e); return true;";
    ASSERT_EQ(js(open), "true");
    std::string dialog;
    ASSERT_TRUE(
        wait_until([&] { return !(dialog = find_window(m_program->pid(), "Pick a bundle")).empty(); }, kPatience));
    // ctrl+l opens the file chooser's location entry, where the full path is typed.
    run_tool({ "xdotool", "windowactivate", "--sync", dialog, "key", "ctrl+l", "sleep", "0.3", "type", "--delay", "10",
        chosen });
    // Sent as a separate command after a pause, once the typed path is complete.
    run_tool({ "xdotool", "sleep", "0.3", "key", "Return" });
    EXPECT_TRUE(wait_until([&] { return js("result") != "\"pending\""; }, kPatience));
    EXPECT_EQ(js("result"), "\"" + chosen + "\"");

    ASSERT_EQ(js(open), "true");
    ASSERT_TRUE(
        wait_until([&] { return !(dialog = find_window(m_program->pid(), "Pick a bundle")).empty(); }, kPatience));
    // Escape cancels the dialog, and open answers null.
    run_tool({ "xdotool", "windowactivate", "--sync", dialog, "key", "Escape" });
    EXPECT_TRUE(wait_until([&] { return js("result") != "\"pending\""; }, kPatience));
    EXPECT_EQ(js("result"), "null");
    // Asking for several files is rejected with this text.
    EXPECT_EQ(js("trelvo.dialog.open({multiple: true}).catch((e) => e)"),
        "\"the open dialog chooses one file only: `multiple` is not supported\"");
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start("trelvo-desktop-test", "Trelvo Desktop"));
    // The answer is not awaited; only the program's exit status is checked.
    js("trelvo.window.close()");
    EXPECT_EQ(m_program->exit_code_within(kPatience), std::optional<int>(0)) << contents(m_output);
}

TEST(ProgramStart, WithoutADisplayEndsWithStatus101)
{
    ScopedTempDir temp;
    // Both display variables are removed, so GTK has no display to open.
    Child program = start_binary(
        "trelvo-desktop", { { "DISPLAY", std::nullopt }, { "WAYLAND_DISPLAY", std::nullopt } }, temp / "output");
    // 101 is the status returned when running fails, as in the test app's main.
    EXPECT_EQ(program.exit_code_within(20s), std::optional<int>(101));
    EXPECT_EQ(contents(temp / "output"),
        "error while running the Trelvo Desktop application: failed to initialize GTK: cannot open display "
        "(DISPLAY is not set)\n");
}

TEST(ProgramStart, WithoutADataDirectoryEndsWithStatus101)
{
    ScopedTempDir temp;
    // Writable by everyone, so the child, running as another user, can still use the directory.
    chmod(temp.path().c_str(), 0777);
    // HOME is empty, XDG_DATA_HOME is unset, and before exec the child becomes user 54321, which
    // has no password entry, so no home directory can be found.
    Child program = start_binary("trelvo-desktop", { { "HOME", "" }, { "XDG_DATA_HOME", std::nullopt } },
        temp / "output", [] { become_user(54321); });
    EXPECT_EQ(program.exit_code_within(30s), std::optional<int>(101)) << contents(temp / "output");
    std::string output = contents(temp / "output");
    // GTK may print warnings around it; the line itself stands whole.
    EXPECT_NE(("\n" + output)
                  .find("\nno app data directory available: unable to find the home directory: HOME is empty or "
                        "unset and user id 54321 has no password entry\n"),
        std::string::npos)
        << output;
}

} // namespace
} // namespace trelvo::shell
