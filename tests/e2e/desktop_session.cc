/*
 * Runs one desktop-program session for a test and talks to its launcher page. start launches the
 * program through start_in_background, with HOME and the XDG directories pointed into the work
 * directory and a hook socket path set. It then waits for one of the program's windows to appear
 * and for the page to answer. Every page query goes through eval_text, which sends one line to the
 * test hook socket. eval parses the answer as JSON, wait_for and wait_for_page poll it, and
 * screen_centre adds the window's position to a page rectangle so click can move the real pointer.
 */
#include "desktop_session.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/test_hook_client.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

// A poll asks again when its question went unanswered (its document went away).
constexpr std::chrono::seconds kPollAnswerTimeout { 2 };

} // namespace

// The program keeps its apps in a fixed subdirectory of the XDG data home passed to start.
std::string apps_dir_of(const std::string& data_home)
{
    return data_home + "/com.trelvo.desktop/apps";
}

std::string home_of(const std::string& work_dir)
{
    return work_dir + "/home";
}

Result<std::unique_ptr<DesktopSession>> DesktopSession::start(
    const std::string& work_dir, const std::string& data_home, const std::vector<std::string>& arguments)
{
    std::string socket_path = work_dir + "/hook.sock";
    std::string log_path = work_dir + "/program.log";
    // A home of its own: whatever the program might write there stays in the test's directory.
    std::error_code ignored;
    // The error code absorbs a failure instead of throwing, and start goes on either way.
    std::filesystem::create_directories(home_of(work_dir), ignored);
    std::vector<std::string> argv { TRELVO_E2E_PROGRAM };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child process = start_in_background(argv, log_path,
        {
            { "TRELVO_TEST_SOCKET", socket_path },
            { "HOME", home_of(work_dir) },
            { "XDG_DATA_HOME", data_home },
            { "XDG_CACHE_HOME", work_dir + "/cache" },
            { "XDG_CONFIG_HOME", work_dir + "/config" },
        });
    // The constructor is private, so std::make_unique cannot reach it; hence the plain new.
    std::unique_ptr<DesktopSession> session(new DesktopSession(std::move(process), socket_path, log_path));

    // The first visible window of the process becomes the session's window; polling stops as soon
    // as one exists, or after kWindowManagerWait.
    bool shown = wait_until(
        [&] {
            auto windows = visible_windows_of(session->m_process.pid());
            if (windows.empty())
                return false;
            session->m_window = windows.front();
            return true;
        },
        kWindowManagerWait);
    // The program's log is attached so a failed start shows what it printed.
    if (!shown)
        return Error("the program showed no window; its output:\n" + session->log());
    if (auto ready = session->wait_for_page(); !ready)
        return Error(ready.error_text() + "; the program's output:\n" + session->log());
    return session;
}

Result<void> DesktopSession::wait_for_page()
{
    // Each poll waits only kPollAnswerTimeout (2 s), so a question lost while the document
    // navigated is asked again instead of using up the 15 s wait.
    bool answered = wait_until(
        [&] {
            auto state = eval_text(
                "return document.readyState === 'complete' && typeof window.trelvo === 'object';", kPollAnswerTimeout);
            // eval_text answers JSON text, so a true result arrives as the four characters true.
            return state && *state == "true";
        },
        milliseconds(15000));
    if (!answered)
        return Error("the launcher page did not answer through the test hook");
    return {};
}

Result<std::string> DesktopSession::eval_text(const std::string& body, std::chrono::seconds answer_timeout)
{
    std::string line = body;
    for (char& character : line) {
        if (character == '\n')
            character = ' ';
    }
    auto answer = testing::ask_test_hook(m_socket_path, line, answer_timeout);
    if (!answer)
        return answer.error();
    auto parsed = nlohmann::json::parse(*answer, nullptr, false);
    // Parsing without exceptions leaves non-JSON text as discarded; only an object whose single
    // key is "error" counts as a thrown error, so a page value like {"error":1,"x":2} passes
    // through.
    if (parsed.is_object() && parsed.size() == 1 && parsed.contains("error"))
        return Error("the page answered an error: " + parsed["error"].dump() + " for: " + body);
    return *answer;
}

Result<nlohmann::ordered_json> DesktopSession::eval(const std::string& body)
{
    auto text = eval_text(body);
    if (!text)
        return text.error();
    auto value = nlohmann::ordered_json::parse(*text, nullptr, false);
    // With exceptions off, a parse failure shows as a discarded value rather than a throw.
    if (value.is_discarded())
        return Error("the test hook answered text that is not JSON: " + *text);
    return value;
}

Result<void> DesktopSession::wait_for(const std::string& condition, milliseconds timeout)
{
    std::string last;
    // `last` keeps the final answer or error text, so a timeout reads, for example, "(last answer:
    // false)".
    bool held = wait_until(
        [&] {
            // Boolean() turns any truthy value into true, for example for the condition
            // currentAppId === 'menu'.
            auto value = eval_text("return Boolean(" + condition + ");", kPollAnswerTimeout);
            last = value ? *value : value.error_text();
            return value && *value == "true";
        },
        timeout);
    if (!held)
        return Error("timed out waiting for " + condition + " (last answer: " + last + ")");
    return {};
}

Result<std::pair<int, int>> DesktopSession::screen_centre(const std::string& selector)
{
    // The selector is JSON-encoded so its quotes stay inside a JavaScript string literal.
    auto centre = eval("const r = document.querySelector(" + nlohmann::json(selector).dump()
        + ").getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];");
    if (!centre)
        return centre.error();
    auto geometry = window_geometry(m_window);
    if (!geometry)
        return geometry.error();
    // Page coordinates are offsets from the window's position; a window at (100, 50) and an
    // element centre at (40, 220) give (140, 270).
    return std::pair { geometry->x + (*centre)[0].get<int>(), geometry->y + (*centre)[1].get<int>() };
}

Result<void> DesktopSession::click(const std::string& selector)
{
    auto centre = screen_centre(selector);
    if (!centre)
        return centre.error();
    // TRY returns the pointer move's error at once, so no click follows a failed move.
    TRY(move_pointer(centre->first, centre->second));
    TRY(click_button());
    return {};
}

std::string DesktopSession::log() const
{
    // The whole file is read afresh on each call, so the result holds everything written so far;
    // tests take its size as an offset for later lines.
    std::ifstream file(m_log_path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace trelvo::e2e
