// The shell under test: the real shell and context with a test page of its own, the
// test hook, and a dispatcher and hooks that write what reached them to the file
// named by TRELVO_TEST_LOG, one line each.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/byte_codec.h"
#include "context/app_context.h"
#include "shell/shell.h"
#include "shell/test_hook.h"

namespace trelvo::context {
// main builds the app context from this table, so the window loads the table's pages in place of
// the product's.
context::AssetTable shell_test_assets();
}

namespace {

using namespace trelvo;

// The file is opened, appended to and closed for each line, so every line is on disk when this
// returns and the test can read the log while the program runs. Without TRELVO_TEST_LOG, or when
// the file cannot be opened, the line is dropped silently.
void log_line(const std::string& line)
{
    const char* path = std::getenv("TRELVO_TEST_LOG");
    if (!path)
        return;
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// Every call is logged before it is handled, unknown names included, and arguments that came only
// as bytes log as "<bytes>". Returns true for the names it handles, after resolving or rejecting,
// and false for any other; the tests see Echo rejected as "command Echo not found".
bool dispatch(shell::Invocation& call)
{
    std::string name(call.command());
    std::string args(call.args_json().value_or("<bytes>"));
    log_line("call " + name + " " + args);
    if (name == "echo")
        return call.resolve(args), true;
    // The JSON text and the arguments that crossed as bytes, under the keys it knows.
    if (name == "echo_bytes") {
        // byte_member is asked only for these four keys, so a byte array under any other key is
        // not echoed. Each key's JSON form is written out by hand, because it goes into the answer
        // unescaped.
        static const std::pair<const char*, const char*> kKeys[] = {
            { "a", "\"a\"" },
            { "odd\nkey", "\"odd\\nkey\"" },
            { "mixed", "\"mixed\"" },
            { "text", "\"text\"" },
        };
        // For {a: [0, 255, 7], text: "x"} this builds {"json":{"text":"x"},"a":[0,255,7]}: a
        // crossed as bytes and is absent from the JSON text.
        std::string answer = "{\"json\":" + args;
        for (const auto& [key, json_key] : kKeys) {
            if (std::vector<uint8_t>* bytes = call.byte_member(key)) {
                answer += std::string(",") + json_key + ":";
                trelvo::append_byte_array(answer, *bytes);
            }
        }
        return call.resolve(answer + "}"), true;
    }
    if (name == "fail")
        return call.reject("it failed: \"quoted\" and \xc3\xa9"), true;
    if (name == "emit") {
        // Either outcome resolves the call, so a failed emit reaches the page as the string "emit
        // failed", not as a rejection.
        auto sent = call.webview().emit("custom-event", args);
        return call.resolve(sent ? "null" : "\"emit failed\""), true;
    }
    // Does nothing but answer; the forged-frame test checks only that this name never reaches the
    // log.
    if (name == "forged_target")
        return call.resolve("true"), true;
    return false;
}

// One log line per drag event, the paths separated by spaces. Drag-over lines are left out, so the
// drop test can look for enter followed directly by drop.
void on_event(shell::WebView&, const shell::WebViewEvent& event)
{
    struct Visitor {
        std::string operator()(const shell::DragEnter& e) const { return "enter" + paths(e.paths); }
        std::string operator()(const shell::DragOver&) const { return "over"; }
        std::string operator()(const shell::DragDrop& e) const { return "drop" + paths(e.paths); }
        std::string operator()(const shell::DragLeave&) const { return "leave"; }
        static std::string paths(const std::vector<std::string>& list)
        {
            std::string out;
            for (const std::string& path : list)
                out += " " + path;
            return out;
        }
    };
    std::string line = std::visit(Visitor {}, event.drag_drop);
    if (line != "over")
        log_line("event " + line);
}

} // namespace

int main()
{
    shell::prepare_environment();
    auto builder = shell::create_builder();
    builder->plugin(shell::Plugin::dialog).plugin(shell::Plugin::fs);
    builder->setup([](shell::ShellHandle&) -> Result<void> {
        log_line("setup");
        return {};
    });
    builder->on_webview_event(on_event).invoke_handler(dispatch);
    shell::install_test_hook(*builder);
    auto ran = builder->run(context::build_app_context(context::shell_test_assets()));
    std::fprintf(stderr, "error while running the shell test app: %s\n", ran.error_text().c_str());
    return 101;
}
