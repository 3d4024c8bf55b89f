/*
 * Tests served_root over a fixture of a file, a directory and symbolic links that resolve, dangle
 * or loop, then open_listener's bound address and port-in-use text, and the announcement's format.
 */
#include "engine/startup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/testing/raw_http.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::engine {
namespace {

using trelvo::testing::ScopedTempDir;

struct RootCase {
    const char* name;
    std::string directory; // relative to a fresh temporary directory
    std::string message; // empty when the directory is accepted
};

class ServedRoot : public ::testing::TestWithParam<RootCase> { };

TEST_P(ServedRoot, CanonicalisesOrNamesTheDirectory)
{
    ScopedTempDir temp;
    trelvo::testing::write_file(temp / "file", "x");
    ASSERT_EQ(::mkdir((temp / "dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("dir", (temp / "link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (temp / "dangling").c_str()), 0);
    // Two links that point at each other make resolution fail with the link-loop error.
    ASSERT_EQ(::symlink("loop-b", (temp / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (temp / "loop-b").c_str()), 0);
    // Expected roots are built on served_root's own result for the temporary directory, since its
    // path may itself pass through links.
    std::string canonical_temp = *served_root(temp.path());

    const RootCase& c = GetParam();
    // The empty case passes the empty text itself, not the temporary directory.
    std::string directory = c.directory.empty() ? "" : temp / c.directory;
    auto root = served_root(directory);
    if (c.message.empty()) {
        ASSERT_TRUE(root) << root.error_text();
        // Accepted roots resolve under the canonical temporary directory; only the link resolves
        // to another name, dir.
        EXPECT_EQ(*root, canonical_temp + "/" + (c.directory == "link" ? "dir" : c.directory));
    } else {
        ASSERT_FALSE(root);
        // The message quotes the directory as given, not as resolved.
        EXPECT_EQ(root.error_text(), "engine: cannot access directory '" + directory + "': " + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServedRoot,
    ::testing::ValuesIn(std::vector<RootCase> {
        { "directory", "dir", "" },
        { "regular_file", "file", "" },
        { "link_to_directory", "link", "" },
        { "missing", "missing", "No such file or directory (os error 2)" },
        { "empty", "", "No such file or directory (os error 2)" },
        { "file_with_slash", "file/", "Not a directory (os error 20)" },
        { "dangling_link", "dangling", "No such file or directory (os error 2)" },
        { "link_loop", "loop-a", "Too many levels of symbolic links (os error 40)" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenListener, ListensOnTheLoopbackAtThePortGiven)
{
    uint16_t port = trelvo::server::testing::free_port();
    auto listener = open_listener(port);
    ASSERT_TRUE(listener) << listener.error_text();
    sockaddr_in address {};
    socklen_t length = sizeof address;
    // getsockname reads back what was bound; port and address come in network byte order.
    ASSERT_EQ(::getsockname(listener->get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    EXPECT_EQ(ntohs(address.sin_port), port);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_TRUE(trelvo::server::testing::connect_loopback(port).valid());
}

TEST(OpenListener, APortInUseNamesAddressAndPort)
{
    uint16_t port = trelvo::server::testing::free_port();
    auto first = open_listener(port);
    ASSERT_TRUE(first);
    // A second listener on a port still held by the first fails to bind.
    auto second = open_listener(port);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error_text(),
        "engine: failed to bind 127.0.0.1:" + std::to_string(port) + ": Address already in use (os error 98)");
}

TEST(Announcement, NamesRootAndPort)
{
    EXPECT_EQ(announcement("/srv/site", 4173), "engine: serving /srv/site at http://localhost:4173\n");
    // Port 0 is printed as given.
    EXPECT_EQ(announcement("/", 0), "engine: serving / at http://localhost:0\n");
    EXPECT_EQ(
        announcement("/a\xFF\xE2\x82/b", 80), "engine: serving /a\xEF\xBF\xBD\xEF\xBF\xBD/b at http://localhost:80\n");
}

} // namespace
} // namespace trelvo::engine
