/*
 * Runs list_apps on a temporary apps directory built afresh by each test. It checks which entries
 * count as apps, how the name falls back to the id, how non-UTF-8 bytes are replaced and how the
 * list is sorted. The fixture adds app directories holding index.html and an optional record. It
 * also reads the system's own listing order for the stable-sort check.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "importer/importer.h"
#include "testing/child_process.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::importer {
namespace {

using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;

class ListAppsTest : public ::testing::Test {
protected:
    // An app directory named `id` with index.html and, when given, a name record.
    void add_app(const std::string& id, const std::optional<std::string>& record)
    {
        ASSERT_EQ(::mkdir((m_apps / id).c_str(), 0777), 0) << id;
        write_file(m_apps / (id + "/index.html"), "x");
        if (record)
            write_file(m_apps / (id + "/.trelvo-desktop.json"), *record);
    }
    // Adds no JSON escapes, so it suits only names that need none, like those passed in these
    // tests.
    static std::string named(const std::string& name) { return "{\"name\":\"" + name + "\"}"; }
    std::vector<AppInfo> list() const { return list_apps(m_apps.path()); }

    // The order in which the system lists the directory.
    std::vector<std::string> listing_order() const
    {
        std::vector<std::string> names;
        DIR* dir = ::opendir(m_apps.path().c_str());
        while (const dirent* item = ::readdir(dir)) {
            std::string name = item->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }

    ScopedTempDir m_apps;
};

TEST_F(ListAppsTest, NoDirectoryOrAnEmptyOneListsNothing)
{
    // A missing path, an empty directory and a regular file each give an empty list.
    EXPECT_TRUE(list_apps(m_apps / "missing").empty());
    EXPECT_TRUE(list().empty());
    write_file(m_apps / "file", "x");
    EXPECT_TRUE(list_apps(m_apps / "file").empty());
}

TEST_F(ListAppsTest, ListsOnlyDirectoriesHoldingIndexHtml)
{
    add_app("real", std::nullopt);
    add_app(".hidden", named("Hidden"));
    ASSERT_EQ(::mkdir((m_apps / "storage-only").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((m_apps / "storage-only/data").c_str(), 0777), 0);
    write_file(m_apps / "index.html", "a file directly inside");
    ASSERT_EQ(::mkdir((m_apps / "dir-index").c_str(), 0777), 0);
    // An index.html that is itself a directory still passes the existence check, so dir-index is
    // listed.
    ASSERT_EQ(::mkdir((m_apps / "dir-index/index.html").c_str(), 0777), 0);
    ScopedTempDir elsewhere;
    write_file(elsewhere / "index.html", "x");
    write_file(elsewhere / ".trelvo-desktop.json", named("Linked"));
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (m_apps / "link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (m_apps / "dangling").c_str()), 0);
    // The list is sorted by lowercased display name: dir-index, hidden, linked, real.
    // storage-only, the loose index.html file and the dangling link are dropped.
    EXPECT_EQ(list(),
        (std::vector<AppInfo> {
            { "dir-index", "dir-index" },
            { ".hidden", "Hidden" },
            { "link", "Linked" },
            { "real", "real" },
        }));
}

TEST_F(ListAppsTest, OddRecordsFallBackToTheIdButAnEmptyNameStays)
{
    // An empty string name is kept and sorts first. The number, array, plain-text and
    // byte-order-marked records all fall back to the id.
    add_app("empty-name", named(""));
    add_app("number", R"({"name":5})");
    add_app("array", R"(["x"])");
    add_app("text", "not json");
    add_app("bom", "\xEF\xBB\xBF" + named("Bom"));
    EXPECT_EQ(list(),
        (std::vector<AppInfo> {
            { "empty-name", "" },
            { "array", "array" },
            { "bom", "bom" },
            { "number", "number" },
            { "text", "text" },
        }));
}

// A pipe where the record should be is no regular file: the listing must not wait
// for a writer that never comes. Listed in a child that an alarm ends if it waits.
TEST_F(ListAppsTest, ARecordThatIsAPipeFallsBackToTheIdWithoutWaiting)
{
    add_app("piped", std::nullopt);
    ASSERT_EQ(::mkfifo((m_apps / "piped/.trelvo-desktop.json").c_str(), 0600), 0);
    auto child = trelvo::testing::Child::start({}, [&] {
        ::alarm(5);
        // If the read blocked, the five-second alarm would end the child by signal, leaving it
        // with no exit status.
        bool listed = list() == std::vector<AppInfo> { { "piped", "piped" } };
        ::_exit(listed ? 0 : 1);
    });
    trelvo::testing::Finished finished = child.wait();
    ASSERT_TRUE(finished.exit_status.has_value()) << "the listing waited on the pipe";
    EXPECT_EQ(finished.exit_status, 0);
}

TEST_F(ListAppsTest, ANonUtf8DirectoryNameBecomesReplacementCharacters)
{
    add_app("a\xFF", std::nullopt);
    // 0xFF is not UTF-8, so it becomes U+FFFD, bytes EF BF BD, in the id and the name alike.
    EXPECT_EQ(list(), (std::vector<AppInfo> { { "a\xEF\xBF\xBD", "a\xEF\xBF\xBD" } }));
}

TEST_F(ListAppsTest, SortsByLowercasedCodePointsWithoutASecondKey)
{
    add_app("z", named("zeta"));
    add_app("b", named("Beta"));
    add_app("e", named("\xC3\xA9t\xC3\xA9"));
    add_app("a", named("alpha"));
    add_app("ten", named("app-10"));
    add_app("two", named("app-2"));
    // app-10 precedes app-2 because '1' is below '2'. Beta sorts as beta, and é (U+00E9) lies
    // above every ASCII letter, so it comes last.
    EXPECT_EQ(list(),
        (std::vector<AppInfo> {
            { "a", "alpha" },
            { "ten", "app-10" },
            { "two", "app-2" },
            { "b", "Beta" },
            { "z", "zeta" },
            { "e", "\xC3\xA9t\xC3\xA9" },
        }));
}

TEST_F(ListAppsTest, NamesThatDifferOnlyInCaseKeepTheListingOrder)
{
    for (const char* id : { "p", "q", "r", "s" })
        add_app(id, named(std::string(id) == "p" || std::string(id) == "r" ? "Same" : "same"));
    std::vector<AppInfo> expected;
    // All four names match once lowercased, so the stable sort must keep the readdir order.
    for (const auto& id : listing_order())
        expected.push_back({ id, id == "p" || id == "r" ? "Same" : "same" });
    EXPECT_EQ(list(), expected);
}

} // namespace
} // namespace trelvo::importer
