// The launcher page stays the top page of the window whatever a hosted app does:
// links, scripts, forms and redirects that aim at the top are refused, with and
// without a gesture, and the app goes on working in its frame with its own storage.
#include <filesystem>
#include <optional>
#include <thread>

#include "desktop_test.h"
#include "testing/x_display.h"

namespace trelvo::e2e {
namespace {

using nlohmann::ordered_json;
using std::chrono::milliseconds;

const std::string kLauncher = "trelvo://localhost/index.html";
const std::string kFill = R"(style="position:fixed;inset:0;display:block;width:100%;height:100%;font-size:40px")";

struct TopNavigation {
    const char* name;
    // The app's element that aims at the top; "{to}" stands for the address it aims at.
    std::string trigger;
    // The address aimed at: a page of the app, or below "{site}", a server of its own.
    std::string to;
    // Whether a real click in the frame sets it off (else it goes when the page loads).
    bool click;
    // The addresses of the refused load, any one of them ("{to}" being the full address
    // aimed at); empty when nothing is refused.
    std::vector<std::string> refused;
    // The documents that commit, as the program reports them: one that arrives without
    // a response, and the launcher page brought back after it.
    std::vector<std::string> commits;
};

void PrintTo(const TopNavigation& navigation, std::ostream* out)
{
    *out << navigation.name;
}

std::string replaced(std::string text, const std::string& name, const std::string& value)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

const TopNavigation kCases[] = {
    { "LinkWithTargetTop", R"(<a href="{to}" target="_top" )" + kFill + ">go</a>", "second.html", true, { "{to}" },
        {} },
    { "ScriptAfterAClick", "<button onclick=\"top.location = '{to}'\" " + kFill + ">go</button>", "second.html", true,
        { "{to}" }, {} },
    { "FormWithTargetTop", R"(<form action="{to}" target="_top"><button )" + kFill + ">go</button></form>",
        "second.html", true, { "{to}?" }, {} },
    { "WindowOpenOnTop", "<button onclick=\"window.open('{to}', '_top')\" " + kFill + ">go</button>", "second.html",
        true, { "{to}" }, {} },
    // Another page of the launcher's own scheme is no launcher page either.
    { "OtherPageOfTheLauncherScheme", R"(<a href="{to}" target="_top" )" + kFill + ">go</a>",
        "trelvo://localhost/logo.svg", true, { "{to}" }, {} },
    // The server answers 301 and the address of the directory's index, before the
    // load is stopped or after.
    { "RedirectedLink", R"(<a href="{to}" target="_top" )" + kFill + ">go</a>", "{site}/moved", true,
        { "{to}", "{to}/" }, {} },
    // A blank document arrives without a response: it commits and the launcher page comes back.
    { "BlankAfterAClick", "<button onclick=\"top.location = '{to}'\" " + kFill + ">go</button>", "about:blank", true,
        {}, { "load committed about:blank", "load committed " + kLauncher } },
    { "ScriptWithoutAGesture",
        "<script>addEventListener('load', () => { try { top.location = '{to}'; } finally { "
        "parent.postMessage({ channel: 'e2e-tried' }, '*'); } });</script>",
        "second.html", false, {}, {} },
};

class TopPageTest : public DesktopTest, public ::testing::WithParamInterface<TopNavigation> {
protected:
    // The app's own server for redirects, as any web server answers a directory without its "/".
    void start_site()
    {
        std::filesystem::create_directories(temp / "site/moved");
        testing::write_file(temp / "site/moved/index.html", kRelayAppPage);
        site_server.emplace(start_in_background(
            { "/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", temp / "site", "0" },
            temp / "site-server.log"));
        std::string port;
        ASSERT_TRUE(wait_until(
            [&] {
                std::string log = testing::read_file(temp / "site-server.log");
                auto at = log.find("port ");
                if (at == std::string::npos)
                    return false;
                port = log.substr(at + 5, log.find(' ', at + 5) - at - 5);
                return true;
            },
            milliseconds(8000)))
            << "the site's server never said its port";
        site = "http://127.0.0.1:" + port;
    }

    std::optional<Child> site_server;
    std::string site;
};

TEST_P(TopPageTest, TheLauncherPageStaysOnTop)
{
    const TopNavigation& navigation = GetParam();
    if (navigation.to.starts_with("{site}")) {
        ASSERT_NO_FATAL_FAILURE(start_site());
    }
    std::string to = replaced(navigation.to, "{site}", site);
    add_app("top", "Top", relay_page(replaced(navigation.trigger, "{to}", to)));
    testing::write_file(apps_dir() + "/top/second.html", relay_page("<h1>Second page</h1>"));
    add_app("other", "Other");
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length === 3");
    wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
    js("window.e2eTried = false; window.addEventListener('message', (event) => { "
       "if (event.data && event.data.channel === 'e2e-tried') e2eTried = true; }); return null;");

    click("#grid > :nth-child(3)");
    wait_for("currentAppId === 'top'");
    std::string address = wait_for_hosted_app();
    std::string app = address.substr(0, address.rfind('/') + 1);
    std::string aimed = to.find(':') == std::string::npos ? app + to : to;
    size_t from = session->log().size();
    if (navigation.click)
        click("#app-frame");
    if (!navigation.refused.empty()) {
        std::vector<std::string> refused;
        for (const std::string& address : navigation.refused)
            refused.push_back(replaced(address, "{to}", aimed));
        wait_for_refused_load(refused, from);
    }
    for (const std::string& line : navigation.commits)
        wait_for_hook_line(replaced(line, "{to}", aimed), from);
    if (navigation.refused.empty() && navigation.commits.empty()) {
        wait_for("e2eTried");
        std::this_thread::sleep_for(milliseconds(500));
    }

    EXPECT_EQ(js("return [location.href, typeof window.trelvo];").dump(), R"([")" + kLauncher + R"(","object"])");
    EXPECT_EQ(page_state().dump(),
        R"({"currentAppId":"top","title":"Top","frame":")" + address
            + R"(","library":false,"app":true,"back":true,"overlay":false,"toast":null})");
    EXPECT_EQ(wait_for_hosted_app(), address);
    std::vector<std::string> commits;
    for (const std::string& line : hook_lines(from)) {
        if (line.starts_with("load committed "))
            commits.push_back(line);
    }
    EXPECT_EQ(commits, navigation.commits);

    // The app still reaches its own storage, and only its own.
    EXPECT_EQ(bridge({ { "channel", "trelvo-fs" }, { "id", 1 }, { "op", "writeTextFile" },
                         { "args", { { "path", "after.txt" }, { "data", "still here" } } } })
                  .dump(),
        R"({"channel":"trelvo-fs","id":1,"ok":true,"result":null})");
    EXPECT_EQ(testing::read_file(apps_dir() + "/top/data/after.txt"), "still here");
    EXPECT_FALSE(std::filesystem::exists(apps_dir() + "/other/data/after.txt"));
}

INSTANTIATE_TEST_SUITE_P(Navigations, TopPageTest, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// A new window is never opened, and the launcher page stays as it was.
TEST_F(DesktopTest, ALinkToANewWindowOpensNothing)
{
    add_app("top", "Top", relay_page(R"(<a href="second.html" target="_blank" )" + kFill + ">go</a>"));
    testing::write_file(apps_dir() + "/top/second.html", relay_page("<h1>Second page</h1>"));
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length === 2");
    wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
    click("#grid > :nth-child(2)");
    std::string address = wait_for_hosted_app();
    size_t from = session->log().size();
    click("#app-frame");
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(visible_windows_of(session->process().pid()).size(), 1u);
    EXPECT_EQ(hook_lines(from), std::vector<std::string>());
    EXPECT_EQ(wait_for_hosted_app(), address);
}

} // namespace
} // namespace trelvo::e2e
