/*
 * Builds the served test tree in a scoped temporary directory: a secret file and a root-sibling
 * directory beside root, two app trees inside it, and file names with a question mark, a space, a
 * plus sign, non-ASCII bytes and a line feed. It also adds three symbolic links. A failed mkdir or
 * symlink adds a test failure without stopping the build. The root is kept in canonical form so it
 * matches paths resolved through real_path.
 */
#include "server/testing/served_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/real_path.h"

namespace trelvo::server::testing {

using namespace trelvo::testing;

namespace {

void make_directory(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) != 0)
        ADD_FAILURE() << "mkdir " << path;
}

void make_link(const std::string& target, const std::string& path)
{
    if (::symlink(target.c_str(), path.c_str()) != 0)
        ADD_FAILURE() << "symlink " << path;
}

// Falls back to the path as given when real_path yields nothing.
std::string canonical(const std::string& path)
{
    auto resolved = real_path(path);
    return resolved ? *resolved : path;
}

} // namespace

ServedTree::ServedTree()
{
    const ScopedTempDir& d = m_directory;
    write_file(d / "secret.txt", "secret");
    make_directory(d / "root-sibling");
    write_file(d / "root-sibling/x.txt", "sibling");
    make_directory(d / "root");
    make_directory(d / "root/app");
    write_file(d / "root/app/index.html", "<p>app</p>");
    write_file(d / "root/app/note.txt", "hello");
    write_file(d / "root/app/empty.txt", "");
    write_file(d / "root/app/style.css", "body{}");
    write_file(d / "root/app/a?b.txt", "question");
    write_file(d / "root/app/sp ace.txt", "space");
    write_file(d / "root/app/a+b.txt", "plus");
    write_file(d / "root/app/\xC3\xA9.txt", "accent");
    write_file(d / "root/app/line\nfeed.txt", "line feed");
    write_file(d / "root/app/.trelvo-desktop.json", "{\"name\":\"App\"}");
    make_directory(d / "root/app/data");
    write_file(d / "root/app/data/note.txt", "stored");
    make_directory(d / "root/app/sub");
    write_file(d / "root/app/sub/other.txt", "other");
    // Link targets are relative to the link's own directory: link-in.txt leads to
    // root/app/style.css, link-out.txt to the secret.txt beside root, and other-link to
    // root/other.
    make_link("style.css", d / "root/app/link-in.txt");
    make_link("../../secret.txt", d / "root/app/link-out.txt");
    make_link("../other", d / "root/app/other-link");
    make_directory(d / "root/other");
    write_file(d / "root/other/index.html", "<p>other</p>");
    m_root = canonical(d / "root");
}

} // namespace trelvo::server::testing
