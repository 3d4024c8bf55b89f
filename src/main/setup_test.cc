/*
 * Runs on_setup against fake shell handles whose data directories sit in temporary directories,
 * and checks its visible effects. These are the apps directory, the registered AppState, and a
 * server answering over loopback. A leftover staging directory is removed, and the process ends
 * with code 101 and a message when no data directory is available.
 */
#include "main/setup.h"

#include "main/app_state.h"
#include "main/testing/fake_shell.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelvo::main {
namespace {

using testing::FakeShellHandle;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;

// The first line of the server's answer to one GET.
std::string status_line(uint16_t port, const std::string& target)
{
    // Opens a plain TCP connection to loopback on the given port and sends a minimal HTTP/1.1 GET.
    // The read loop ends only when the server closes the connection or recv fails.
    int socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(socket_fd, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    EXPECT_EQ(send(socket_fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string answer;
    char buffer[4096];
    ssize_t got;
    while ((got = recv(socket_fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<std::size_t>(got));
    close(socket_fd);
    // With no CRLF in the answer, find gives npos and the whole answer is returned.
    return answer.substr(0, answer.find("\r\n"));
}

bool is_directory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

TEST(OnSetupTest, CreatesTheAppsDirectoryServesItAndRegistersTheState)
{
    ScopedTempDir temp;
    FakeShellHandle app(temp / "share/com.trelvo.desktop");
    ASSERT_TRUE(on_setup(app));

    std::string apps = temp / "share/com.trelvo.desktop/apps";
    EXPECT_TRUE(is_directory(apps));
    const AppState* state = app.states().try_get<AppState>();
    ASSERT_NE(state, nullptr);
    // A nonzero port shows that the server was started and its port was stored.
    EXPECT_NE(state->server_port, 0);
    // This test's own command line has no develop options.
    EXPECT_EQ(state->develop, std::nullopt);

    // The file is created after the server started, so a 200 here shows it serves the apps
    // directory's current contents.
    ASSERT_EQ(mkdir((apps + "/demo").c_str(), 0755), 0);
    write_file(apps + "/demo/index.html", "<p>demo</p>");
    EXPECT_EQ(status_line(state->server_port, "/demo/index.html"), "HTTP/1.1 200 OK");
    EXPECT_TRUE(app.events.empty());
}

TEST(OnSetupTest, SweepsWhatAnInterruptedImportLeftBesideTheAppsDirectory)
{
    ScopedTempDir temp;
    std::string data = temp / "share/com.trelvo.desktop";
    ASSERT_EQ(mkdir((temp / "share").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/import-staging").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/import-staging/4242-0").c_str(), 0755), 0);
    // The staging directory sits beside apps, not inside it, with half an app left in it.
    write_file(data + "/import-staging/4242-0/index.html", "half an app");
    FakeShellHandle app(data);
    ASSERT_TRUE(on_setup(app));
    EXPECT_NE(access((data + "/apps").c_str(), F_OK), -1);
    // access returns -1 once the whole staging directory is gone.
    EXPECT_EQ(access((data + "/import-staging").c_str(), F_OK), -1);
}

TEST(OnSetupTest, AnAppsPathThatIsAFileDoesNotStopIt)
{
    ScopedTempDir temp;
    // A plain file occupies the apps path, yet on_setup still succeeds and registers its state.
    write_file(temp / "apps", "in the way");
    FakeShellHandle app(temp.path());
    ASSERT_TRUE(on_setup(app));
    ASSERT_NE(app.states().try_get<AppState>(), nullptr);
}

TEST(OnSetupDeathTest, WithoutADataDirectoryTheProgramStops)
{
    // The handle's data directory lookup fails, so on_setup exits with code 101 and the error
    // text; EXPECT_EXIT checks this in a child process.
    FakeShellHandle app(Error("no home directory"));
    EXPECT_EXIT(
        (void)on_setup(app), ::testing::ExitedWithCode(101), "no app data directory available: no home directory\n");
}

} // namespace
} // namespace trelvo::main
