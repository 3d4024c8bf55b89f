// One run of the desktop program's test variant in its real window, with its own
// per-user data directory, read through the program's test hook.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "background.h"
#include "common/result.h"
#include "testing/x_display.h"

namespace trelvo::e2e {

// How long a wait for the window manager (a window shown, moved, resized, maximised,
// a menu or a drop seen) may last: long enough for a loaded machine; every such wait
// ends as soon as its state is reached.
constexpr std::chrono::milliseconds kWindowManagerWait { 30000 };

class DesktopSession {
public:
    // Starts the program with `arguments`, its per-user data below `data_home`, and
    // waits until its window is shown and its page answers.
    static Result<std::unique_ptr<DesktopSession>> start(
        const std::string& work_dir, const std::string& data_home, const std::vector<std::string>& arguments);

    // Evaluates a function body (`return ...;`) in the launcher page and answers the
    // JSON text of its value; a thrown error, a failed hook or no answer within
    // `answer_timeout` is an error. (An evaluation whose document goes away, as the
    // page navigates, is never answered.)
    Result<std::string> eval_text(
        const std::string& body, std::chrono::seconds answer_timeout = std::chrono::seconds(30));
    Result<nlohmann::ordered_json> eval(const std::string& body);
    // Waits until the JavaScript expression `condition` is true in the page.
    Result<void> wait_for(
        const std::string& condition, std::chrono::milliseconds timeout = std::chrono::milliseconds(8000));
    // Waits for the page to come back after it navigated itself (a new document).
    Result<void> wait_for_page();

    // Moves the pointer to the centre of the page element `selector` and clicks it.
    Result<void> click(const std::string& selector);
    // The centre of the element in screen coordinates.
    Result<std::pair<int, int>> screen_centre(const std::string& selector);

    const std::string& window() const { return m_window; }
    Child& process() { return m_process; }
    // What the program wrote to its standard output and error.
    std::string log() const;

private:
    DesktopSession(Child process, std::string socket_path, std::string log_path)
        : m_process(std::move(process))
        , m_socket_path(std::move(socket_path))
        , m_log_path(std::move(log_path))
    {
    }

    Child m_process;
    std::string m_socket_path;
    std::string m_log_path;
    std::string m_window;
};

// The apps directory of a per-user data directory: where the program keeps its apps.
std::string apps_dir_of(const std::string& data_home);
// The home directory the program gets in the work directory `work_dir` (made if missing).
std::string home_of(const std::string& work_dir);

} // namespace trelvo::e2e
