// A hosted app's questions (alert, confirm, prompt) in the real window: Escape and
// Enter answer them also after a click on the page behind the panel, and the panel
// fits the window whatever the message, with its buttons inside the window, also
// after the window shrank to its minimum size while the question was open.
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

// A deadline that holds on a loaded machine: every wait below ends as soon as its
// state is reached.
constexpr int kPatientMs = 30000;

constexpr char kZeroWidthSpace[] = "\u200B";

// The asking app: on {"ask": {"kind", "message"}} it asks that question and posts the
// answer to the launcher page ("undefined" for an alert's).
const std::string kAskingAppPage = relay_page(R"(<h1>Asking app</h1>
<script>
window.addEventListener("message", (event) => {
  const data = event.data;
  if (event.source !== parent || !data || data.channel !== "e2e-request" || !data.ask) return;
  parent.postMessage({ channel: "e2e-result", token: data.token }, "*");
  setTimeout(() => {
    const { kind, message } = data.ask;
    const value = kind === "alert" ? alert(message) : kind === "confirm" ? confirm(message) : prompt(message, "0000");
    parent.postMessage({ channel: "e2e-answered", value: value === undefined ? "undefined" : value }, "*");
  }, 100);
});
</script>)");

struct Rect {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    bool contains(const Rect& inner) const
    {
        return inner.x >= x && inner.y >= y && inner.x + inner.width <= x + width
            && inner.y + inner.height <= y + height;
    }
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

std::ostream& operator<<(std::ostream& out, const Rect& rect)
{
    return out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

// Where the test hook saw the panel: the window's size, the panel's frame, its buttons.
struct Placement {
    Rect window;
    Rect panel;
    std::vector<std::string> labels;
    std::vector<Rect> buttons;
};

std::optional<Placement> parse_placement(const std::string& line)
{
    static const std::regex kHead(R"(^overlay placed in (\d+)x(\d+):(.*)$)");
    static const std::regex kPart(R"( (#[^ ]+|\[[^\]]*\]) (-?\d+),(-?\d+) (\d+)x(\d+))");
    std::smatch head;
    if (!std::regex_match(line, head, kHead))
        return std::nullopt;
    Placement placement;
    placement.window = { 0, 0, std::stoi(head[1]), std::stoi(head[2]) };
    std::string parts = head[3];
    for (std::sregex_iterator part(parts.begin(), parts.end(), kPart), end; part != end; ++part) {
        Rect rect { std::stoi((*part)[2]), std::stoi((*part)[3]), std::stoi((*part)[4]), std::stoi((*part)[5]) };
        std::string name = (*part)[1];
        if (name == "#script-dialog") {
            placement.panel = rect;
        } else if (name.starts_with("[")) {
            placement.labels.push_back(name.substr(1, name.size() - 2));
            placement.buttons.push_back(rect);
        }
    }
    return placement;
}

struct Question {
    std::string name;
    std::string kind;
    std::string message;
    std::vector<std::string> buttons; // in order, left to right
    // What the app's call answers after Escape, and after Enter with `typed` typed first.
    nlohmann::ordered_json declined;
    std::string typed;
    nlohmann::ordered_json accepted;
};

std::string lines(int count)
{
    std::string text;
    for (int line = 1; line <= count; ++line)
        text += (line > 1 ? "\n" : "") + std::string("Line ") + std::to_string(line) + " of a long message";
    return text;
}

std::vector<Question> questions()
{
    const std::pair<std::string, std::string> messages[] = {
        { "Short", "Delete the draft?" },
        { "Lines150", lines(150) },
        { "Word200000", std::string(200000, 'w') },
    };
    std::vector<Question> cases;
    for (const auto& [name, message] : messages) {
        cases.push_back({ "Alert" + name, "alert", message, { "OK" }, "undefined", "", "undefined" });
        cases.push_back({ "Confirm" + name, "confirm", message, { "Cancel", "OK" }, false, "", true });
        cases.push_back({ "Prompt" + name, "prompt", message, { "Cancel", "OK" }, nullptr, "42", "42" });
    }
    return cases;
}

// The message as the test hook writes it: on one line.
std::string one_line(const std::string& text)
{
    std::string line;
    for (char character : text)
        line += character == '\n' ? std::string("\\n") : std::string(1, character);
    return line;
}

class QuestionPanelTest : public DesktopTest, public ::testing::WithParamInterface<Question> {
protected:
    void open_asking_app()
    {
        add_app("asking", "Asking", kAskingAppPage);
        ASSERT_NO_FATAL_FAILURE(launch());
        wait_for("document.querySelectorAll('#grid > *').length === 2");
        js("openApp({ id: 'asking', name: 'Asking' }); return null;");
        wait_for_hosted_app();
        js(R"(window.answers = [];
window.addEventListener("message", (event) => {
  if (event.data && event.data.channel === "e2e-answered") answers.push(event.data.value);
});
return null;)");
        ASSERT_FALSE(HasFailure());
    }

    // Has the app ask the question; waits until its panel shows with the whole message
    // and every button. Answers where the program's output stood before.
    size_t ask(const Question& question)
    {
        size_t from = session->log().size();
        EXPECT_TRUE(tell_hosted_app({ { "ask", { { "kind", question.kind }, { "message", question.message } } } }));
        std::string expected = "overlay: [" + one_line(question.message) + "]";
        if (question.kind == "prompt")
            expected += " [entry: 0000]";
        for (const std::string& button : question.buttons)
            expected += " [" + button + "]";
        // The panel may break long text with zero-width spaces and line breaks.
        auto unbroken = [](const std::string& text) {
            const std::string zero_width_space = kZeroWidthSpace;
            std::string kept;
            for (size_t at = 0; at < text.size();) {
                if (text.compare(at, zero_width_space.size(), zero_width_space) == 0)
                    at += zero_width_space.size();
                else if (text.compare(at, 2, "\\n") == 0)
                    at += 2;
                else
                    kept += text[at++];
            }
            return kept;
        };
        expected = unbroken(expected);
        bool shown = wait_until(
            [&] {
                for (const std::string& line : hook_lines(from)) {
                    if (line.starts_with("overlay: [") && unbroken(line) == expected)
                        return true;
                }
                return false;
            },
            milliseconds(kPatientMs));
        EXPECT_TRUE(shown) << "the panel never showed: " << expected.substr(0, 200);
        return from;
    }

    // The newest placement the test hook wrote after `from` once the window has the size.
    std::optional<Placement> placement_in(size_t from, int width, int height)
    {
        std::optional<Placement> newest;
        wait_until(
            [&] {
                for (const std::string& line : hook_lines(from)) {
                    auto placement = parse_placement(line);
                    if (placement && placement->window.width == width && placement->window.height == height)
                        newest = placement;
                }
                return newest.has_value();
            },
            milliseconds(kPatientMs));
        return newest;
    }

    // The panel lies inside the window and every button inside the panel.
    void expect_inside_the_window(const Question& question, const std::optional<Placement>& placement)
    {
        ASSERT_TRUE(placement) << "the panel was never placed in a window of that size";
        EXPECT_EQ(placement->labels, question.buttons);
        EXPECT_GT(placement->panel.width, 0);
        EXPECT_TRUE(placement->window.contains(placement->panel))
            << "panel " << placement->panel << " in a window of " << placement->window;
        for (size_t index = 0; index < placement->buttons.size(); ++index) {
            const Rect& button = placement->buttons[index];
            EXPECT_GT(button.width, 0);
            EXPECT_TRUE(placement->panel.contains(button))
                << placement->labels[index] << " at " << button << " outside the panel at " << placement->panel;
        }
    }

    // Saves the window as it shows now when TRELVO_E2E_SCREENSHOTS names a directory.
    void screenshot(const std::string& name)
    {
        const char* directory = std::getenv("TRELVO_E2E_SCREENSHOTS");
        if (!directory || !*directory)
            return;
        std::filesystem::create_directories(directory);
        auto taken
            = run_program({ "import", "-window", session->window(), std::string(directory) + "/" + name + ".png" });
        EXPECT_TRUE(taken) << taken.error_text();
    }

    // A real click on the page's Back button, which the panel leaves uncovered.
    void click_the_page_behind(const std::pair<int, int>& back, const Placement& placement)
    {
        auto window = window_geometry(session->window());
        ASSERT_TRUE(window) << window.error_text();
        ASSERT_FALSE(placement.panel.contains(back.first - window->x, back.second - window->y))
            << "the panel covers the Back button";
        ASSERT_TRUE(move_pointer(back.first, back.second));
        ASSERT_TRUE(click_button());
    }

    // Waits until the panel has gone and the app's call has answered `value`.
    void expect_answer(size_t from, size_t count, const nlohmann::ordered_json& value)
    {
        wait_for_hook_line("overlay closed", from, kPatientMs);
        ASSERT_FALSE(HasFailure()) << "the question is still open";
        wait_for("answers.length === " + std::to_string(count), kPatientMs);
        EXPECT_EQ(js("return answers[" + std::to_string(count - 1) + "];"), value);
    }
};

TEST_P(QuestionPanelTest, EscapeAndEnterAnswerAfterAClickOnThePageAndTheButtonsStayInTheWindow)
{
    const Question& question = GetParam();
    ASSERT_NO_FATAL_FAILURE(open_asking_app());
    wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
    auto back = session->screen_centre("#back-btn");
    ASSERT_TRUE(back) << back.error_text();

    // Escape declines, in the window at its own size.
    size_t from = ask(question);
    auto placed = placement_in(from, 1080, 720);
    ASSERT_NO_FATAL_FAILURE(expect_inside_the_window(question, placed));
    screenshot(question.name + "-1080x720");
    ASSERT_NO_FATAL_FAILURE(click_the_page_behind(*back, *placed));
    ASSERT_TRUE(press_keys("Escape"));
    ASSERT_NO_FATAL_FAILURE(expect_answer(from, 1, question.declined));

    // Enter accepts, after the window shrank to its minimum size under the open panel.
    from = ask(question);
    ASSERT_NO_FATAL_FAILURE(expect_inside_the_window(question, placement_in(from, 1080, 720)));
    auto resized = xdotool({ "windowsize", "--sync", session->window(), "640", "480" });
    ASSERT_TRUE(resized) << resized.error_text();
    placed = placement_in(from, 640, 480);
    ASSERT_NO_FATAL_FAILURE(expect_inside_the_window(question, placed));
    screenshot(question.name + "-640x480");
    ASSERT_NO_FATAL_FAILURE(click_the_page_behind(*back, *placed));
    if (!question.typed.empty()) {
        ASSERT_TRUE(type_text(question.typed));
    }
    ASSERT_TRUE(press_keys("Return"));
    ASSERT_NO_FATAL_FAILURE(expect_answer(from, 2, question.accepted));
    // The click behind the panel never reached the page: the app is still open.
    EXPECT_EQ(js("return currentAppId;"), "asking");
}

INSTANTIATE_TEST_SUITE_P(
    Questions, QuestionPanelTest, ::testing::ValuesIn(questions()), [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo::e2e
