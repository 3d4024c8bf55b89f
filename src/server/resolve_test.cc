/*
 * Checks resolve against a shared served tree. A table of request paths gives each one's expected
 * status, content type and body. Three more cases use their own roots: a regular file as root, a
 * file an unprivileged child process cannot read, and a /proc file that reports a size of zero.
 */
#include "server/resolve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/testing/served_tree.h"
#include "testing/child_process.h"

namespace trelvo::server {
namespace {

using trelvo::server::testing::ServedTree;

struct ResolveCase {
    const char* name;
    std::string url_path;
    uint16_t status;
    std::string_view content_type;
    std::string body;
};

// Every table case reads the one tree that the shared fixture exposes through s_tree, and none of
// them writes to it.
class Resolve : public trelvo::server::testing::WithSharedServedTree<::testing::TestWithParam<ResolveCase>> { };

TEST_P(Resolve, AnswersFromBelowTheRoot)
{
    const ResolveCase& c = GetParam();
    Answer answer = resolve(s_tree->root(), c.url_path);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.content_type, c.content_type);
    EXPECT_EQ(answer.body.bytes(), c.body);
}

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";

// Directories without index.html answer 404 rather than a listing. A ".." that climbs out answers
// 403 only when its target exists, because canonicalizing a missing file fails first and gives
// 404. A sibling whose name starts with the root's name still counts as outside. An absolute URL
// is joined as a relative name and misses.
INSTANTIATE_TEST_SUITE_P(Cases, Resolve,
    ::testing::ValuesIn(std::vector<ResolveCase> {
        { "file", "/app/index.html", 200, kHtml, "<p>app</p>" },
        { "directory_with_slash", "/app/", 200, kHtml, "<p>app</p>" },
        { "directory_without_slash", "/app", 200, kHtml, "<p>app</p>" },
        { "directory_without_index", "/app/sub", 404, kText, "Not Found" },
        { "directory_without_index_with_slash", "/app/sub/", 404, kText, "Not Found" },
        { "root_without_index", "/", 404, kText, "Not Found" },
        { "empty_path", "", 404, kText, "Not Found" },
        { "many_slashes", "///app//index.html", 200, kHtml, "<p>app</p>" },
        { "no_leading_slash", "app/index.html", 200, kHtml, "<p>app</p>" },
        { "empty_file", "/app/empty.txt", 200, kText, "" },
        { "question_mark_in_name", "/app/a?b.txt", 200, kText, "question" },
        { "space_in_name", "/app/sp ace.txt", 200, kText, "space" },
        { "plus_in_name", "/app/a+b.txt", 200, kText, "plus" },
        { "accent_in_name", "/app/\xC3\xA9.txt", 200, kText, "accent" },
        { "storage_file", "/app/data/note.txt", 200, kText, "stored" },
        { "name_record", "/app/.trelvo-desktop.json", 200, "application/json; charset=utf-8", "{\"name\":\"App\"}" },
        { "missing", "/app/missing.txt", 404, kText, "Not Found" },
        { "file_as_directory", "/app/note.txt/", 404, kText, "Not Found" },
        { "missing_component_before_dot_dot", "/app/missing/../note.txt", 404, kText, "Not Found" },
        { "nul_byte", std::string("/app/index.html\0x", 17), 404, kText, "Not Found" },
        { "climbs_out_to_existing_file", "/../secret.txt", 403, kText, "Forbidden" },
        { "climbs_out_to_missing_file", "/../missing.txt", 404, kText, "Not Found" },
        { "climbs_into_sibling_with_root_prefix", "/../root-sibling/x.txt", 403, kText, "Forbidden" },
        { "climbs_into_other_app", "/app/../other/index.html", 200, kHtml, "<p>other</p>" },
        { "link_inside_takes_destination_type", "/app/link-in.txt", 200, "text/css; charset=utf-8", "body{}" },
        { "link_outside", "/app/link-out.txt", 403, kText, "Forbidden" },
        { "link_to_directory_inside", "/app/other-link/", 200, kHtml, "<p>other</p>" },
        { "absolute_form", "http://localhost:8080/app/index.html", 404, kText, "Not Found" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveRoot, ARegularFileAsRootAnswersNotFound)
{
    trelvo::testing::ScopedTempDir directory;
    trelvo::testing::write_file(directory / "file", "x");
    for (const char* path : { "/", "/x", "/index.html" }) {
        // The root is a regular file, so nothing can be named below it and every path misses, even
        // "/", which becomes file/index.html.
        Answer answer = resolve(directory / "file", path);
        EXPECT_EQ(answer.status, 404) << path;
    }
}

TEST(ResolveRoot, AFileTheUserCannotReadAnswersNotFound)
{
    ServedTree tree;
    // The tree's directory is opened to everyone so the unprivileged child can reach the files at
    // all. Only locked.txt, with mode 0, stays unreadable.
    ASSERT_EQ(::chmod(tree.directory().path().c_str(), 0755), 0);
    trelvo::testing::write_file(tree.path("app/locked.txt"), "locked");
    ASSERT_EQ(::chmod(tree.path("app/locked.txt").c_str(), 0), 0);
    // Privileges are dropped in a child process so the test process keeps its own user. The child
    // reports through its exit status: 0 only when the locked file answers 404 and a readable one
    // still answers 200.
    auto child = trelvo::testing::Child::start({}, [&] {
        trelvo::testing::become_unprivileged_user();
        Answer locked = resolve(tree.root(), "/app/locked.txt");
        Answer readable = resolve(tree.root(), "/app/note.txt");
        ::_exit(locked.status == 404 && locked.body.bytes() == "Not Found" && readable.status == 200 ? 0 : 1);
    });
    EXPECT_EQ(child.wait().exit_status, 0);
}

TEST(ResolveRoot, AFileThatReportsNoSizeIsReadToItsEnd)
{
    // /proc files report a size of 0; this one is longer than a first allocation.
    Answer answer = resolve("/proc", "/self/smaps");
    // A 200 with more than 16384 bytes shows that the zero reported size led to reading to the
    // end, with the buffer growing past its first 4096 bytes. The name has no extension, hence
    // octet-stream.
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, "application/octet-stream");
    std::string_view body = answer.body.bytes();
    EXPECT_GT(body.size(), 16384u);
    EXPECT_NE(body.find("\nRss:"), std::string_view::npos);
    EXPECT_EQ(body.back(), '\n');
}

} // namespace
} // namespace trelvo::server
