// A hosted app that sends the top page to a server of its own which never answers
// cannot hold the window: the launcher keeps taking real clicks, Back shows the
// library at once, the other apps' cards open them, and the launcher page stays the
// same document throughout.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/fd.h"
#include "common/loopback_listener.h"
#include "common/os_error.h"
#include "desktop_test.h"

namespace trelvo::e2e {
namespace {

using std::chrono::milliseconds;

const std::string kLauncher = "trelvo://localhost/index.html";
const std::string kFill = R"(style="position:fixed;inset:0;display:block;width:100%;height:100%;font-size:40px")";

// An HTTP server that reads each request and never answers it, so a page loaded from
// it stays loading for as long as the server runs; "/moved" alone is answered, with a
// redirect to "/held". It holds every connection until it goes away.
class HoldingServer {
public:
    static Result<std::unique_ptr<HoldingServer>> start()
    {
        auto listener = listen_on_loopback(0);
        if (!listener)
            return listener.error();
        auto port = bound_port(*listener);
        if (!port)
            return port.error();
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return os_error(errno);
        auto server = std::unique_ptr<HoldingServer>(new HoldingServer(std::move(*listener), Fd(ends[0]), Fd(ends[1])));
        server->m_origin = "http://127.0.0.1:" + std::to_string(*port);
        server->m_thread = std::thread([raw = server.get()] { raw->serve(); });
        return server;
    }

    ~HoldingServer()
    {
        m_stop_write.reset();
        m_thread.join();
    }

    const std::string& origin() const { return m_origin; }

private:
    struct Connection {
        Fd fd;
        std::string head;
        bool read_whole_head { false };
    };

    HoldingServer(Fd listener, Fd stop_read, Fd stop_write)
        : m_listener(std::move(listener))
        , m_stop_read(std::move(stop_read))
        , m_stop_write(std::move(stop_write))
    {
    }

    void serve()
    {
        std::vector<Connection> connections;
        for (;;) {
            std::vector<pollfd> watched { { m_stop_read.get(), POLLIN, 0 }, { m_listener.get(), POLLIN, 0 } };
            for (const Connection& connection : connections)
                watched.push_back({ connection.fd.get(), POLLIN, 0 });
            if (poll(watched.data(), watched.size(), -1) < 0)
                continue;
            if (watched[0].revents)
                return;
            if (watched[1].revents & POLLIN) {
                Fd accepted(accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (accepted)
                    connections.push_back({ std::move(accepted), {} });
            }
            for (size_t at = 2; at < watched.size(); ++at) {
                if (watched[at].revents)
                    read_from(connections[at - 2]);
            }
            std::erase_if(connections, [](const Connection& connection) { return !connection.fd; });
        }
    }

    void read_from(Connection& connection)
    {
        char buffer[4096];
        ssize_t count = recv(connection.fd.get(), buffer, sizeof buffer, 0);
        if (count <= 0) {
            connection.fd.reset();
            return;
        }
        if (connection.read_whole_head)
            return;
        connection.head.append(buffer, static_cast<size_t>(count));
        if (connection.head.find("\r\n\r\n") == std::string::npos)
            return;
        connection.read_whole_head = true;
        if (connection.head.find(" /moved ") != std::string::npos) {
            const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: " + m_origin
                + "/held\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)send(connection.fd.get(), redirect.data(), redirect.size(), MSG_NOSIGNAL);
            connection.fd.reset();
        }
    }

    Fd m_listener;
    Fd m_stop_read;
    Fd m_stop_write;
    std::string m_origin;
    std::thread m_thread;
};

struct HeldNavigation {
    const char* name;
    // The app's element that sends the top page away on a click; "{to}" stands for
    // the full address on the holding server.
    std::string trigger;
    // The path on the holding server.
    std::string to;
};

void PrintTo(const HeldNavigation& navigation, std::ostream* out)
{
    *out << navigation.name;
}

std::string replaced(std::string text, const std::string& name, const std::string& value)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

const HeldNavigation kHeldCases[] = {
    { "LinkWithTargetTop", R"(<a href="{to}" target="_top" )" + kFill + ">go</a>", "/held" },
    // The first answer comes at once: a redirect to the address that is held.
    { "RedirectToAHeldAddress", R"(<a href="{to}" target="_top" )" + kFill + ">go</a>", "/moved" },
    { "FormPostedToTheTop",
        R"(<form method="post" action="{to}" target="_top"><button )" + kFill + ">go</button></form>", "/held" },
    // The app's own script tries again and again, as long as it runs.
    { "ScriptTryingAgainAndAgain",
        "<button onclick=\"setInterval(() => { top.location = '{to}'; }, 150)\" " + kFill + ">go</button>", "/held" },
};

class HeldNavigationTest : public DesktopTest, public ::testing::WithParamInterface<HeldNavigation> { };

TEST_P(HeldNavigationTest, BackAndTheOtherCardsStillAnswer)
{
    const HeldNavigation& navigation = GetParam();
    auto server = HoldingServer::start();
    ASSERT_TRUE(server) << server.error_text();
    std::string to = (*server)->origin() + navigation.to;
    add_app("hostile", "Hostile", relay_page(replaced(navigation.trigger, "{to}", to)));
    add_app("other", "Other");
    ASSERT_NO_FATAL_FAILURE(launch());
    wait_for("document.querySelectorAll('#grid > *').length === 3");
    wait_for("document.getAnimations().every((animation) => animation.playState === 'finished')");
    js("window.stillTheSamePage = true; return null;");
    click("#grid > :nth-child(2)");
    wait_for("currentAppId === 'hostile'");
    wait_for_hosted_app();

    size_t from = session->log().size();
    click("#app-frame");
    // A main-frame load still shows the committed page's address as it starts.
    wait_for_hook_line("load started " + kLauncher, from);
    // The server holds its answer for the rest of the test; the user goes back at once,
    // and sees the library with its cards' entrance played to the end.
    click("#back-btn");
    wait_for("currentAppId === null && document.getAnimations().every((animation) => animation.playState === "
             "'finished')",
        10000);
    EXPECT_EQ(page_state().dump(),
        R"({"currentAppId":null,"title":"Trelvo Desktop","frame":"about:blank",)"
        R"("library":true,"app":false,"back":false,"overlay":false,"toast":null})");
    click("#grid > :nth-child(3)");
    wait_for("currentAppId === 'other'", 10000);
    EXPECT_EQ(wait_for_hosted_app(),
        "http://127.0.0.1:" + std::to_string(js("return serverPort;").get<int>()) + "/other/index.html");

    // The same launcher document all along; every top load the app started ended as a
    // failed load of the holding server's, and none committed.
    EXPECT_EQ(js("return [location.href, window.stillTheSamePage === true, typeof window.trelvo];").dump(),
        R"([")" + kLauncher + R"(",true,"object"])");
    auto count = [&](const std::string& start) {
        return std::ranges::count_if(
            hook_lines(from), [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_TRUE(wait_until([&] { return count("load failed " + (*server)->origin() + "/") == count("load started "); },
        milliseconds(8000)))
        << "a top load the app started never ended";
    EXPECT_EQ(count("load failed "), count("load started "));
    EXPECT_EQ(count("load committed "), 0);
}

INSTANTIATE_TEST_SUITE_P(HeldServers, HeldNavigationTest, ::testing::ValuesIn(kHeldCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::e2e
