/*
 * Drives import end to end, along with list_apps, has_zip_extension and extract_zip. ImportTest
 * makes an apps directory holding one app, "other", and snapshots its names, so a test can check
 * afterwards that nothing new appeared. Bundles come from in-memory zip fixtures or from external
 * zip tools. A table of failure cases feeds one parameterized test, which checks the single error
 * text and checks that nothing is left inside or beside the apps directory.
 */
#include "importer/importer.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "importer/extract_zip.h"
#include "testing/child_answer.h"
#include "testing/scoped_temp_dir.h"
#include "zip/testing/zip_fixtures.h"

namespace trelvo::importer {
namespace {

using trelvo::testing::names_in;
using trelvo::testing::read_file;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;
using namespace trelvo::zip::testing;

// Every path below `root` with its kind: file contents, "<dir>", or "<link>".
std::map<std::string, std::string> tree_of(const std::string& root)
{
    // std::map keeps the paths sorted, so the comparison does not depend on the order of
    // iteration.
    std::map<std::string, std::string> tree;
    // By default the recursive iterator does not descend through directory links, so a link shows
    // only as "<link>".
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::string relative = std::filesystem::relative(item.path(), root).string();
        // Links are tested first because is_directory follows links.
        if (item.is_symlink())
            tree[relative] = "<link>";
        else if (item.is_directory())
            tree[relative] = "<dir>";
        else
            tree[relative] = read_file(item.path().string());
    }
    return tree;
}

// An apps directory holding one unrelated app, and a place for bundles.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir(apps().c_str(), 0777), 0);
        ASSERT_EQ(::mkdir((apps() + "/other").c_str(), 0777), 0);
        write_file(apps() + "/other/index.html", "other");
        // The snapshot holds only "other". A test that adds entries of its own must take the
        // snapshot again.
        m_before = names_in(apps());
    }
    std::string apps() const { return m_dir / "apps"; }
    std::string bundle(const std::string& name) const { return m_dir / name; }
    void expect_nothing_new() const { EXPECT_EQ(names_in(apps()), m_before); }

    // Bundles are written beside the apps directory, inside m_dir.
    ScopedTempDir m_dir;
    std::set<std::string> m_before;
};

TEST_F(ImportTest, ImportsABundleWithItsNameRecord)
{
    write_file(bundle("My Game.zip"),
        build_zip({ stored_entry("index.html", "<h1>hi</h1>"), stored_entry("js/app.js", "go()") }));
    // "My Game.zip" keeps "My Game" as its name, and the space becomes "-" in the id.
    auto info = import(apps(), bundle("My Game.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(*info, (AppInfo { "My-Game", "My Game" }));
    // Besides the bundle's own files, the tree holds the name record as compact JSON.
    EXPECT_EQ(tree_of(apps() + "/My-Game"),
        (std::map<std::string, std::string> {
            { "index.html", "<h1>hi</h1>" },
            { "js", "<dir>" },
            { "js/app.js", "go()" },
            { ".trelvo-desktop.json", R"({"name":"My Game"})" },
        }));
}

TEST_F(ImportTest, TheSameBundleThreeTimesGetsThreeIds)
{
    write_file(bundle("game.zip"), build_zip({ stored_entry("index.html", "x") }));
    std::vector<std::string> ids;
    // Each import finds the directories made by the ones before it, so the ids count up from the
    // plain stem.
    for (int i = 0; i < 3; ++i) {
        auto info = import(apps(), bundle("game.zip"));
        ASSERT_TRUE(info) << info.error_text();
        EXPECT_EQ(info->name, "game");
        ids.push_back(info->id);
    }
    EXPECT_EQ(ids, (std::vector<std::string> { "game", "game-2", "game-3" }));
}

TEST_F(ImportTest, AnIdTakenByADirectoryWithoutAnAppIsPassedOver)
{
    ASSERT_EQ(::mkdir((apps() + "/develop").c_str(), 0777), 0);
    write_file(bundle("develop.zip"), build_zip({ stored_entry("index.html", "x") }));
    auto info = import(apps(), bundle("develop.zip"));
    ASSERT_TRUE(info) << info.error_text();
    // "develop" is passed over here whether because of the directory or because of the reserved
    // id.
    EXPECT_EQ(info->id, "develop-2");
}

// Before develop mode ever ran there is no "develop" directory, and still the bundle
// never gets develop mode's storage.
TEST_F(ImportTest, DevelopZipNeverGetsTheDevelopId)
{
    write_file(bundle("develop.zip"), build_zip({ stored_entry("index.html", "x") }));
    auto info = import(apps(), bundle("develop.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(info->id, "develop-2");
    EXPECT_EQ(info->name, "develop");
    // No directory named "develop" is created, even though none existed.
    EXPECT_EQ(names_in(apps()).count("develop"), 0u);
    EXPECT_EQ(read_file(apps() + "/develop-2/index.html"), "x");
}

TEST_F(ImportTest, ADanglingLinkAtTheIdFailsTheImportAndStays)
{
    // unique_id counts the dangling link as free, so "game" is chosen. Moving the app onto the
    // link fails, and the next unique_id gives "game" again, so the loop stops with EEXIST.
    ASSERT_EQ(::symlink("nowhere", (apps() + "/game").c_str()), 0);
    // The snapshot is taken again so that the user's link counts as existing before the import.
    m_before = names_in(apps());
    write_file(bundle("game.zip"), build_zip({ stored_entry("index.html", "x") }));
    auto info = import(apps(), bundle("game.zip"));
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error_text(), "File exists (os error 17)");
    expect_nothing_new();
    struct stat link { };
    EXPECT_EQ(::lstat((apps() + "/game").c_str(), &link), 0) << "the user's link is kept";
}

TEST_F(ImportTest, ANonUtf8StemImportsAsApp)
{
    // The stem is not UTF-8, so the display name falls back to "app", and sanitize keeps "app".
    write_file(bundle("b\xFF.zip"), build_zip({ stored_entry("index.html", "x") }));
    auto info = import(apps(), bundle("b\xFF.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(*info, (AppInfo { "app", "app" }));
}

// Names that would leave the app directory are skipped without a trace; the rest is
// written, "." and ".." resolved by the file system.
TEST_F(ImportTest, SkipsHostileNamesAndWritesTheRest)
{
    std::string absolute = m_dir / "abs";
    write_file(bundle("hostile.zip"),
        build_zip({
            stored_entry(absolute, "absolute"),
            stored_entry("../up", "up"),
            stored_entry("a/../../b", "out"),
            stored_entry(std::string("nul\0name", 8), "nul"),
            stored_entry("x/../y", "y"),
            stored_entry("c\\d\\", ""),
            stored_entry("deep/er/file.txt", "deep"),
            stored_entry("index.html", "index"),
        }));
    // The absolute path, both escapes through "..", and the name holding a NUL are skipped.
    // "x/../y" stays, leaving a directory x and a file y at the top.
    auto info = import(apps(), bundle("hostile.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(tree_of(apps() + "/hostile"),
        (std::map<std::string, std::string> {
            { "x", "<dir>" },
            { "y", "y" },
            { "c\\d\\", "<dir>" },
            { "deep", "<dir>" },
            { "deep/er", "<dir>" },
            { "deep/er/file.txt", "deep" },
            { "index.html", "index" },
            { ".trelvo-desktop.json", R"({"name":"hostile"})" },
        }));
    EXPECT_NE(::access(absolute.c_str(), F_OK), 0);
    EXPECT_EQ(names_in(apps()), (std::set<std::string> { "other", "hostile" }));
    // No "up", "b" or "abs" appeared beside the apps directory.
    EXPECT_EQ(names_in(m_dir.path()), (std::set<std::string> { "apps", "hostile.zip" }));
}

TEST_F(ImportTest, ALaterDuplicateReplacesTheEarlierContent)
{
    // Files are opened with O_TRUNC, so the shorter second copy replaces the first without leaving
    // a tail of it.
    write_file(bundle("dup.zip"),
        build_zip({ stored_entry("index.html", "first, and longer"), stored_entry("index.html", "second") }));
    ASSERT_TRUE(import(apps(), bundle("dup.zip")));
    EXPECT_EQ(read_file(apps() + "/dup/index.html"), "second");
}

TEST_F(ImportTest, ABundleNameRecordIsReplacedAndARecordDirectoryStays)
{
    // The bundle's own name record is overwritten with the record built from the file name.
    write_file(bundle("own.zip"),
        build_zip({ stored_entry("index.html", "x"), stored_entry(".trelvo-desktop.json", R"({"name":"Evil"})") }));
    ASSERT_TRUE(import(apps(), bundle("own.zip")));
    EXPECT_EQ(read_file(apps() + "/own/.trelvo-desktop.json"), R"({"name":"own"})");

    // A directory at the record's path makes the record unwritable, but fill lets it stand and the
    // import succeeds.
    write_file(
        bundle("dir.zip"), build_zip({ stored_entry("index.html", "x"), stored_entry(".trelvo-desktop.json/", "") }));
    auto info = import(apps(), bundle("dir.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(*info, (AppInfo { "dir", "dir" }));
    EXPECT_TRUE(std::filesystem::is_directory(apps() + "/dir/.trelvo-desktop.json"));
    auto listed = list_apps(apps());
    // Listing sorts by display name, giving dir, other, own.
    EXPECT_EQ(listed, (std::vector<AppInfo> { { "dir", "dir" }, { "other", "other" }, { "own", "own" } }));
}

// The disk fills exactly at the name record: the import fails with the system's text
// and leaves nothing in the apps directory, nor in the staging area.
TEST(ImportOnAFullDiskTest, ANameRecordThatCannotBeWrittenFailsTheImport)
{
    ScopedTempDir temp;
    constexpr std::size_t kDiskSize = 64 * 1024;
    // Only share is mounted as the small tmpfs. The bundle lies outside it.
    std::string share = temp / "share";
    ASSERT_EQ(::mkdir(share.c_str(), 0777), 0);
    // The bundle's one file takes the whole disk.
    write_file(temp / "full.zip", build_zip({ stored_entry("index.html", std::string(kDiskSize, 'x')) }));
    // The lambda's returned text comes back as the answer compared below.
    std::string answer = trelvo::testing::run_on_small_tmpfs(share, kDiskSize, [&] {
        std::string apps = share + "/apps";
        ::mkdir(apps.c_str(), 0777);
        auto info = import(apps, temp / "full.zip");
        std::string out = info ? "imported as " + info->id : info.error_text();
        // Lists every entry of share with its count of children. "apps:0" and no other entry mean
        // the apps directory is empty and no staging area remains.
        for (const std::string& name : names_in(share))
            out += "|" + name + ":" + std::to_string(names_in(share + "/" + name).size());
        return out;
    });
    EXPECT_EQ(answer, "No space left on device (os error 28)|apps:0");
}

TEST_F(ImportTest, LinksBecomeFilesAndNoPermissionBitsAreApplied)
{
    ScopedTempDir tree;
    write_file(tree / "index.html", "x");
    write_file(tree / "run.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((tree / "run.sh").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/etc/passwd", (tree / "link").c_str()), 0);
    // "-y" stores the link as a link inside the archive instead of following it.
    ASSERT_TRUE(run_tool({ "zip", "-q", "-y", bundle("links.zip"), "index.html", "run.sh", "link" }, tree.path()));
    ASSERT_TRUE(import(apps(), bundle("links.zip")));
    struct stat info { };
    ASSERT_EQ(::lstat((apps() + "/links/link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The link's target text becomes the file's content.
    EXPECT_EQ(read_file(apps() + "/links/link"), "/etc/passwd");
    ASSERT_EQ(::stat((apps() + "/links/run.sh").c_str(), &info), 0);
    // extract_file opens files with mode 0666 and applies no stored bits, so run.sh loses its 0755
    // execute bits.
    EXPECT_EQ(info.st_mode & 0111, 0u);
}

class ImportMethodTest : public ::testing::TestWithParam<ArchiverCase> { };

TEST_P(ImportMethodTest, EveryCompressionMethodImports)
{
    ScopedTempDir dir;
    ASSERT_EQ(::mkdir((dir / "tree").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((dir / "tree/css").c_str(), 0777), 0);
    std::string style = sample_content(300 * 1024, 5);
    write_file(dir / "tree/index.html", "<!doctype html>");
    write_file(dir / "tree/css/site.css", style);
    // Each ArchiverCase builds the archive from the tree with its own tool and compression method.
    ASSERT_TRUE(GetParam().make(dir / "tree", { "index.html", "css/site.css" }, dir / "bundle.zip"));
    ASSERT_EQ(::mkdir((dir / "apps").c_str(), 0777), 0);
    auto info = import(dir / "apps", dir / "bundle.zip");
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(read_file(dir / "apps/bundle/index.html"), "<!doctype html>");
    // EXPECT_TRUE on == reports a mismatch without printing both 300 KiB texts.
    EXPECT_TRUE(read_file(dir / "apps/bundle/css/site.css") == style);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ImportMethodTest, ::testing::ValuesIn(archiver_cases()), [](const auto& info) { return info.param.name; });

struct FailureCase {
    std::string label;
    std::string file_name;
    // Puts the bundle at `path`; empty for a bundle that is not there.
    std::function<void(const std::string& path)> make;
    // The test replaces only the first "{path}", with the bundle's full path.
    std::string expected_error; // "{path}" stands for the bundle's path
};

void write_bundle(const std::string& path, const std::vector<RawEntry>& entries)
{
    write_file(path, build_zip(entries));
}

RawEntry bad_checksum(RawEntry entry)
{
    // Flipping one bit of the stored checksum makes reading that entry fail with a CRC-32
    // mismatch.
    entry.crc32 ^= 0x80;
    return entry;
}

// Cases whose make does nothing never reach the bundle: a bad extension or a NUL is refused first,
// and a missing file fails on open. A directory's EISDIR comes back through the reader's "i/o
// error" text. A pipe, or a link to a device, is refused as not a regular file without waiting.
const std::vector<FailureCase> kFailureCases = {
    { "WrongExtension", "bundle.txt", [](auto& path) { write_bundle(path, { stored_entry("index.html", "x") }); },
        "'{path}' is not a .zip file" },
    { "OnlyALeadingDot", ".zip", [](auto& path) { write_bundle(path, { stored_entry("index.html", "x") }); },
        "'{path}' is not a .zip file" },
    { "DotAfterZip", "bundle.zip.", [](auto&) {}, "'{path}' is not a .zip file" },
    { "NoDot", "bundlezip", [](auto&) {}, "'{path}' is not a .zip file" },
    { "NotUtf8Extension", "bundle.z\xFFp", [](auto&) {}, "'{path}' is not a .zip file" },
    { "Missing", "missing.zip", [](auto&) {}, "No such file or directory (os error 2)" },
    { "NulInPath", std::string("a\0b.zip", 7), [](auto&) {}, "file name contained an unexpected NUL byte" },
    { "ADirectory", "folder.zip", [](auto& path) { ::mkdir(path.c_str(), 0777); },
        "i/o error: Is a directory (os error 21)" },
    // Opening a pipe for reading waits for a writer; the import must not wait at all.
    { "ANamedPipe", "pipe.zip", [](auto& path) { ::mkfifo(path.c_str(), 0600); }, "Invalid argument (os error 22)" },
    { "ADevice", "zero.zip", [](auto& path) { ::symlink("/dev/zero", path.c_str()); },
        "Invalid argument (os error 22)" },
    { "NotAZip", "fake.zip", [](auto& path) { write_file(path, "<html>no archive here</html>\n"); },
        "invalid Zip archive: could not find the end of the central directory" },
    { "Truncated", "cut.zip",
        [](auto& path) {
            std::string zip = build_zip({ stored_entry("index.html", sample_content(3000, 2)) });
            // Keeping half the archive loses its tail, where the end of the central directory
            // sits.
            write_file(path, zip.substr(0, zip.size() / 2));
        },
        "invalid Zip archive: could not find the end of the central directory" },
    { "EmptyArchive", "empty.zip", [](auto& path) { write_bundle(path, {}); },
        "the zip does not contain an index.html at its root" },
    { "IndexInsideAFolder", "folder.zip",
        [](auto& path) {
            // index.html is present only below "site/", not at the root.
            write_bundle(path, { stored_entry("site/", ""), stored_entry("site/index.html", "x") });
        },
        "the zip does not contain an index.html at its root" },
    { "IndexInOtherCase", "case.zip", [](auto& path) { write_bundle(path, { stored_entry("Index.html", "x") }); },
        "the zip does not contain an index.html at its root" },
    { "OnlyHostileNames", "hostile.zip",
        [](auto& path) {
            // Both names are skipped as leaving the directory, so the root holds no index.html.
            write_bundle(path, { stored_entry("../index.html", "x"), stored_entry("/index.html", "x") });
        },
        "the zip does not contain an index.html at its root" },
    { "ChecksumMismatch", "crc.zip",
        [](auto& path) {
            // index.html is written before app.js fails, and the import removes it.
            write_bundle(path, { stored_entry("index.html", "x"), bad_checksum(stored_entry("app.js", "go()")) });
        },
        "invalid Zip archive: CRC-32 mismatch" },
    { "EntriesShareData", "shared.zip",
        [](auto& path) {
            std::vector<RawEntry> entries { stored_entry("index.html", sample_content(64 * 1024, 8)) };
            // Makes 47 copies, which together with the original gives 48 entries.
            for (int i = 1; i < 48; ++i) {
                entries.push_back(entries[0]);
                entries.back().name = "copy" + std::to_string(i);
                // Every copy points at the first entry's local header, which the reader refuses.
                entries.back().local_header_at = 0;
            }
            write_bundle(path, entries);
        },
        "invalid Zip archive: several entries share one local file header" },
    { "FileThenFileBelowIt", "clash.zip",
        [](auto& path) {
            // Making the directory "a" for "a/b" fails with EEXIST, because a file "a" already
            // exists.
            write_bundle(
                path, { stored_entry("index.html", "x"), stored_entry("a", "file"), stored_entry("a/b", "below") });
        },
        "File exists (os error 17)" },
    { "FileThenDirectoryOfTheSameName", "clash.zip",
        [](auto& path) {
            // A directory entry "a/" fails with EEXIST over the file "a".
            write_bundle(path, { stored_entry("index.html", "x"), stored_entry("a", "file"), stored_entry("a/", "") });
        },
        "File exists (os error 17)" },
    { "DirectoryThenFileOfTheSameName", "clash.zip",
        [](auto& path) {
            // Opening the directory "a" for writing fails with EISDIR.
            write_bundle(path, { stored_entry("index.html", "x"), stored_entry("a/", ""), stored_entry("a", "file") });
        },
        "Is a directory (os error 21)" },
    { "Encrypted", "secret.zip",
        [](auto& path) {
            // The tool runs in the bundle's directory, so the archive holds "index.html" at its
            // root. run_tool's result is not checked.
            std::string dir = path.substr(0, path.rfind('/'));
            write_file(dir + "/index.html", "x");
            run_tool({ "zip", "-q", "-P", "pw", path, "index.html" }, dir);
        },
        "unsupported Zip archive: Password required to decrypt file" },
    { "UnsupportedMethod", "ppmd.zip",
        [](auto& path) {
            std::string dir = path.substr(0, path.rfind('/'));
            write_file(dir + "/index.html", sample_content(2000, 4));
            // 7z writes index.html with PPMd compression, a method the reader rejects.
            run_tool({ "7z", "a", "-tzip", "-mm=PPMd", path, "index.html" }, dir);
        },
        "unsupported Zip archive: compression method 98 is not supported" },
};

class ImportFailureTest : public ImportTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(ImportFailureTest, FailsWithOneTextAndLeavesNothingNew)
{
    // Bundles lie in a directory of their own, so at the end m_dir should hold only "apps".
    ScopedTempDir bundles;
    std::string path = bundles / GetParam().file_name;
    GetParam().make(path);
    auto info = import(apps(), path);
    ASSERT_FALSE(info);
    // The message shows the path as text: a byte that is not UTF-8 becomes U+FFFD.
    std::string expected = GetParam().expected_error;
    // import shows the path through utf8_lossy, so the byte 0xFF appears as U+FFFD in UTF-8.
    std::string shown = GetParam().label == "NotUtf8Extension" ? "bundle.z\xEF\xBF\xBDp" : GetParam().file_name;
    // The 6 replaced characters are exactly "{path}".
    if (auto at = expected.find("{path}"); at != std::string::npos)
        expected.replace(at, 6, bundles / shown);
    EXPECT_EQ(info.error_text(), expected);
    expect_nothing_new();
    // Catches any staging area or half-made directory left beside the apps directory.
    EXPECT_EQ(names_in(m_dir.path()), std::set<std::string> { "apps" }) << "nothing is left beside the apps directory";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ImportFailureTest, ::testing::ValuesIn(kFailureCases), [](const auto& info) { return info.param.label; });

TEST(HasZipExtensionTest, FollowsTheExtensionRuleInAnyAsciiCase)
{
    // "..zip" has the extension "zip" while ".zip" has none, and a trailing slash is ignored.
    // "a.z\xC4\xB1p" fails because its extension is longer than 3 bytes.
    for (const char* yes : { "a.zip", "a.ZIP", "a.Zip", "/x/y.zIp", "a.b.zip", "..zip", "a.zip/" })
        EXPECT_TRUE(has_zip_extension(yes)) << yes;
    for (const char* no : { "zip", ".zip", "a.zip.", "azip", "a.zipx", "a.zi", "", "/", "a/..", "a.z\xC4\xB1p" })
        EXPECT_FALSE(has_zip_extension(no)) << no;
}

TEST(ExtractZipTest, AnArchiveWithoutEntriesMakesAnEmptyDestination)
{
    ScopedTempDir dir;
    write_file(dir / "e.zip", build_zip({}));
    // extract_zip creates the destination together with its missing parent "out".
    ASSERT_TRUE(extract_zip(dir / "e.zip", dir / "out/dest"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out/dest"));
}

TEST(ExtractZipTest, EntriesBeforeAFailureStayForTheCallerToRemove)
{
    ScopedTempDir dir;
    write_file(dir / "x.zip",
        build_zip(
            { stored_entry("index.html", "first"), bad_checksum(stored_entry("b", "b")), stored_entry("c", "never") }));
    // Extraction stops at "b". index.html stays written and "c" is never reached.
    auto result = extract_zip(dir / "x.zip", dir / "dest");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "invalid Zip archive: CRC-32 mismatch");
    EXPECT_EQ(read_file(dir / "dest/index.html"), "first");
    EXPECT_FALSE(std::filesystem::exists(dir / "dest/c"));
}

} // namespace
} // namespace trelvo::importer
