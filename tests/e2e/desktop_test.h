// The fixture of the end-to-end tests: a temporary per-user data directory, the
// program started in it, and the hosted test app that relays file-bridge requests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "background.h"
#include "desktop_session.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::e2e {

// The script of the hosted test app: on a request from the launcher page it posts a
// "trelvo-fs" request to its parent and hands the reply back; "ping" answers its
// address and when its page was loaded ("since"); "go" takes the app to another of
// its pages, "history" steps through the window's history as the app's own script
// would.
extern const char kRelayScript[];
// A page of the hosted test app with `body` (markup) and the relay script.
std::string relay_page(const std::string& body);
extern const std::string kRelayAppPage;

class DesktopTest : public ::testing::Test {
protected:
    void TearDown() override;

    // Starts the program; call through ASSERT_NO_FATAL_FAILURE.
    void launch(const std::vector<std::string>& arguments = {});
    // Evaluates a function body in the launcher page; a failure fails the test and answers null.
    nlohmann::ordered_json js(const std::string& body);
    void wait_for(const std::string& condition, int timeout_ms = 8000);
    void click(const std::string& selector);
    // Waits until the program's test hook has written the line "test hook: <line>"
    // after the first `from` bytes of the program's output.
    void wait_for_hook_line(const std::string& line, size_t from = 0, int timeout_ms = 8000);
    // Waits until the program has refused a main-frame load of one of `addresses` after
    // the first `from` bytes of its output: stopped as it started ("Load request
    // cancelled"), or refused at its response when the answer came first ("Frame load
    // interrupted"). A redirect may come before the stop or after it, so a load that
    // redirects names both its addresses.
    void wait_for_refused_load(const std::vector<std::string>& addresses, size_t from = 0);
    // The lines the program's test hook wrote after the first `from` bytes of its
    // output, without the "test hook: " before them.
    std::vector<std::string> hook_lines(size_t from = 0);
    // Opens the context menu with a real right click on the element of the launcher page,
    // at its centre or `x`, `y` pixels from its top left corner; answers the menu's items
    // as shown ("reload", "go-back(off)" for an item that cannot be chosen now).
    std::vector<std::string> open_context_menu(const std::string& selector, int x = -1, int y = -1);
    // Chooses the item `action` of the open menu with the keyboard, as a user does.
    void choose_menu_item(const std::vector<std::string>& items, const std::string& action);

    std::string apps_dir() const { return apps_dir_of(data_home); }
    // Puts an app straight into the apps directory: its page and its name record.
    void add_app(const std::string& id, const std::string& name, const std::string& page = kRelayAppPage);
    // Makes a zip bundle named `file_name` in the work directory with `zip`; answers its path.
    std::string make_bundle(const std::string& file_name, const std::map<std::string, std::string>& files);

    // Sends one request through the hosted app in the frame and answers the reply as
    // the app received it, or the text "no reply" when none came within `wait_ms`.
    nlohmann::ordered_json bridge(const nlohmann::ordered_json& request, int wait_ms = 5000);
    // The same for a request written as a script expression, which can hold values that
    // JSON cannot (a BigInt, undefined).
    nlohmann::ordered_json bridge_script(const std::string& request, int wait_ms = 5000);
    // Waits until the app in the frame has loaded and answers; its address.
    std::string wait_for_hosted_app();
    // Sends the fields of one request to the app in the frame; whether it answered.
    bool tell_hosted_app(const nlohmann::ordered_json& fields);
    // The error text a storage command answers when the page calls it itself.
    std::string command_error(const std::string& command, const nlohmann::ordered_json& args);

    // Drags the files from a second program's window and drops them in the middle of
    // the launcher window; answers whether the drop overlay showed during the drag.
    bool drop(const std::vector<std::string>& paths);

    // Closes the window as the window manager does on Alt+F4 (openbox); the program
    // must then end with status 0 within a few seconds.
    void expect_alt_f4_ends_the_program();

    // A state of the page: which view shows, the titlebar, the frame and the toast.
    nlohmann::ordered_json page_state();

    testing::ScopedTempDir temp;
    std::string data_home = temp / "data";
    std::unique_ptr<DesktopSession> session;
    // The program a drop is dragged from lives on until the test ends: the drop's data
    // is asked for after the release.
    std::optional<Child> drag_source;
};

// The processes `parent` started whose command name is `name`.
std::vector<pid_t> children_named(pid_t parent, const std::string& name);

} // namespace trelvo::e2e
