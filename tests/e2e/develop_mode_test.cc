// Develop mode: the develop address in the frame instead of the library, from the
// command line or from the launcher page's own query string, with the storage of "develop".
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include "common/fd.h"
#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

// A port that was free a moment ago on 127.0.0.1.
int free_port()
{
    Fd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool accepts_connections(int port)
{
    Fd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

class DevelopModeTest : public DesktopTest {
protected:
    // The app under development, served by a web server of its own.
    void SetUp() override
    {
        std::filesystem::create_directories(temp / "site");
        testing::write_file(temp / "site/index.html", kRelayAppPage);
        int port = free_port();
        site_server.emplace(start_in_background({ "/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1",
                                                    "--directory", temp / "site", std::to_string(port) },
            temp / "site-server.log"));
        ASSERT_TRUE(wait_until([&] { return accepts_connections(port); }, milliseconds(8000)));
        develop_url = "http://127.0.0.1:" + std::to_string(port) + "/index.html";
    }

    void expect_develop_mode(const std::string& title)
    {
        wait_for("currentAppId === 'develop'");
        EXPECT_EQ(page_state().dump(),
            R"({"currentAppId":"develop","title":")" + title + R"(","frame":")" + develop_url
                + R"(","library":false,"app":true,"back":false,"overlay":false,"toast":null})");
        EXPECT_EQ(js("return document.getElementById('titlebar').className;"), "develop-mode");
        EXPECT_EQ(wait_for_hosted_app(), develop_url);
    }

    std::optional<Child> site_server;
    std::string develop_url;
};

TEST_F(DevelopModeTest, CommandLineShowsTheDevelopAddressAndUsesTheDevelopStorage)
{
    ASSERT_NO_FATAL_FAILURE(launch({ "--develop", "--url", develop_url, "--title", "My <Dev>" }));
    expect_develop_mode("My <Dev>");

    EXPECT_EQ(bridge({ { "channel", "trelvo-fs" }, { "id", 1 }, { "op", "writeTextFile" },
                         { "args", { { "path", "d.txt" }, { "data", "dev" } } } })
                  .dump(),
        R"({"channel":"trelvo-fs","id":1,"ok":true,"result":null})");
    EXPECT_EQ(testing::read_file(apps_dir() + "/develop/data/d.txt"), "dev");

    // Neither the way back nor the library can be brought back while developing.
    js(R"(document.getElementById("back-btn").classList.add("visible");
document.getElementById("library-view").style.display = "block";
return null;)");
    auto state = page_state();
    EXPECT_EQ(state["back"], false);
    EXPECT_EQ(state["library"], false);
}

TEST_F(DevelopModeTest, CommandLineWithoutTitleShowsDevelop)
{
    ASSERT_NO_FATAL_FAILURE(launch({ "--develop", "--url", develop_url }));
    expect_develop_mode("Develop");
}

// The page never leaves its start address, so a query cannot reach it; and the page
// itself shows a develop address only when it is an absolute http: or https: URL.
TEST_F(DevelopModeTest, TheLauncherRefusesAQueryAndShowsOnlyWebAddresses)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length > 0");
    js("window.stillTheSamePage = true; return null;");
    size_t from = session->log().size();
    std::string target = "trelvo://localhost/index.html?develop=" + develop_url;
    js("location.href = " + nlohmann::json(target).dump() + "; return null;");
    wait_for_refused_load({ target }, from);
    EXPECT_EQ(js("return window.stillTheSamePage === true;"), true);
    EXPECT_EQ(page_state()["library"], true);

    EXPECT_EQ(js(R"js(return [
  "http://localhost:5173", "HTTPS://example.test/app?x=1#y", " http://127.0.0.1:8/ ",
  "javascript:parent.trelvo.invoke('list_apps')", "JavaScript:alert(1)", "data:text/html,<p>x</p>",
  "blob:http://127.0.0.1/4f9c", "file:///etc/passwd", "trelvo://localhost/index.html", "/index.html",
  "localhost:5173", "http//localhost", "", null,
].map(developAddress);)js")
                  .dump(),
        R"(["http://localhost:5173/","https://example.test/app?x=1#y","http://127.0.0.1:8/",)"
        R"(null,null,null,null,null,null,null,null,null,null,null])");
}

// Whatever the command line names is kept as given, but only a web address is shown.
TEST_F(DevelopModeTest, ACommandLineAddressThatIsNoWebAddressLeadsToTheLibrary)
{
    add_app("first", "First");
    const std::string url = "javascript:parent.trelvo.invoke('fs_write_text',{appId:'first',path:'x',data:'x'})";
    ASSERT_NO_FATAL_FAILURE(launch({ "--develop", "--url", url, "--title", "Mine" }));
    wait_for("document.querySelectorAll('#grid > *').length === 2");
    EXPECT_EQ(page_state().dump(),
        R"({"currentAppId":null,"title":"Trelvo Desktop","frame":null,)"
        R"("library":true,"app":false,"back":false,"overlay":false,"toast":null})");
    EXPECT_EQ(js("return window.trelvo.invoke('get_develop_mode', {});").dump(),
        R"({"url":")" + url + R"(","title":"Mine"})");
    EXPECT_FALSE(std::filesystem::exists(apps_dir() + "/first/data/x"));
}

} // namespace
} // namespace trelvo::e2e
