/*
 * Tests the storage preamble on a temporary apps tree set up by StorageTest. Refused app ids
 * create nothing, and unusual names still count as plain. The storage root is created even for an
 * app never imported or when the path is refused. System errors come back as their text.
 */
#include "fs/preamble.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/create_dirs.h"
#include "fs/testing/storage_test_support.h"

namespace trelvo::fs {
namespace {

using testing::exists_no_follow;
using testing::is_directory;

struct AppIdCase {
    std::string name;
    std::string app_id;
};

class RefusedAppId : public testing::StorageTest, public ::testing::WithParamInterface<AppIdCase> { };

TEST_P(RefusedAppId, EscapesBeforeAnythingIsCreated)
{
    auto resolved = storage_preamble(app, GetParam().app_id, "file");
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error_text(), "Path escapes the app data directory.");
    // Nothing under share exists afterwards, so the id is refused before even the apps directory
    // is made.
    EXPECT_FALSE(exists_no_follow(temp / "share"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedAppId,
    ::testing::ValuesIn(std::vector<AppIdCase> {
        { "dot", "." },
        { "dot_dot", ".." },
        { "slash", "a/b" },
        { "backslash", "a\\b" },
        { "absolute", "/tmp" },
        { "empty", "" },
        { "nul", std::string("a\0b", 3) },
    }),
    [](const auto& info) { return info.param.name; });

TEST(PlainAppId, AcceptsImportedIdsAndDevelop)
{
    // Three dots and names with spaces around them are plain; only "." and ".." are special.
    for (std::string id : { "develop", "My_App-2", "a", "...", " a " })
        EXPECT_TRUE(is_plain_app_id(id)) << id;
}

class StoragePreamble : public testing::StorageTest { };

TEST_F(StoragePreamble, CreatesTheStorageRootOfAnAppNeverImported)
{
    auto resolved = storage_preamble(app, "never_imported", "missing.txt");
    ASSERT_TRUE(resolved) << resolved.error_text();
    EXPECT_EQ(*resolved, root("never_imported") + "/missing.txt");
    EXPECT_TRUE(is_directory(root("never_imported")));
}

TEST_F(StoragePreamble, DevelopKeepsItsStorageInsideDevelop)
{
    ASSERT_TRUE(storage_preamble(app, "develop", ""));
    // develop is treated like any other id: its storage is apps/develop/data.
    EXPECT_TRUE(is_directory(temp / "share/apps/develop/data"));
}

TEST_F(StoragePreamble, LeavesTheStorageRootBehindWhenThePathIsRefused)
{
    auto resolved = storage_preamble(app, "app", "../x");
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error_text(), "Path escapes the app data directory.");
    // The root is created before the path is confined, so a refused path still leaves the root
    // behind.
    EXPECT_TRUE(is_directory(root()));
}

TEST_F(StoragePreamble, AnswersTheSystemsErrorWhenTheRootCannotBeCreated)
{
    ASSERT_TRUE(create_dir_all(apps() + "/file_app"));
    // file_app/data is a regular file, so mkdir reports EEXIST. file_above is itself a file, so
    // creating below it reports ENOTDIR.
    trelvo::testing::write_file(root("file_app"), "");
    trelvo::testing::write_file(apps() + "/file_above", "");
    EXPECT_EQ(storage_preamble(app, "file_app", "x").error_text(), "File exists (os error 17)");
    EXPECT_EQ(storage_preamble(app, "file_above", "x").error_text(), "Not a directory (os error 20)");
}

TEST_F(StoragePreamble, AnswersPermissionDeniedToAnUnprivilegedUser)
{
    ASSERT_TRUE(create_dir_all(apps()));
    // Lets other users search the temp directory, so the unprivileged user reaches apps and is
    // stopped only when creating app inside it.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    std::string answer = testing::run_as_nobody([&] { return testing::outcome(storage_preamble(app, "app", "x")); });
    EXPECT_EQ(answer, "Permission denied (os error 13)");
    EXPECT_FALSE(exists_no_follow(apps() + "/app"));
}

} // namespace
} // namespace trelvo::fs
