/*
 * Tests mtime_millis on a table of times, then fs_exists and fs_stat on storage built by
 * StorageTest. The cases are a fresh app's root, written files, times around the epoch, missing
 * and NUL-containing paths, escapes, followed links, a pipe, and a directory an unprivileged user
 * cannot search.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "fs/fs.h"
#include "fs/status.h"
#include "fs/testing/storage_test_support.h"

namespace trelvo::fs {
namespace {

using testing::make_link;

struct MtimeCase {
    std::string name;
    struct timespec time;
    std::optional<uint64_t> millis;
};

class MtimeMillis : public ::testing::TestWithParam<MtimeCase> { };

TEST_P(MtimeMillis, DropsThePartBelowAMillisecond)
{
    EXPECT_EQ(mtime_millis(GetParam().time), GetParam().millis);
}

// Integer division drops the part below a millisecond, so 1500000 ns gives 1. Any negative second
// is refused, even with 999999999 ns, and the largest time_t is past the 64-bit millisecond limit.
INSTANTIATE_TEST_SUITE_P(Cases, MtimeMillis,
    ::testing::ValuesIn(std::vector<MtimeCase> {
        { "epoch", { 0, 0 }, 0 },
        { "one_and_a_half_ms", { 0, 1'500'000 }, 1 },
        { "just_below_a_second", { 1, 999'999'999 }, 1999 },
        { "today", { 1'700'000'000, 123'456'789 }, 1'700'000'000'123 },
        { "nanosecond_before_epoch", { -1, 999'999'999 }, std::nullopt },
        { "second_before_epoch", { -1, 0 }, std::nullopt },
        { "negative_nanoseconds", { 5, -1 }, std::nullopt },
        { "nanoseconds_overflowing", { 5, 1'000'000'000 }, std::nullopt },
        { "beyond_64_bit_millis", { std::numeric_limits<time_t>::max(), 0 }, std::nullopt },
    }),
    [](const auto& info) { return info.param.name; });

class StatusCommands : public testing::StorageTest {
protected:
    void set_mtime(const std::string& path, time_t seconds, long nanoseconds)
    {
        // UTIME_OMIT leaves the access time unchanged; only the modification time is set, on the
        // link itself if the path is one.
        struct timespec times[2] = { { 0, UTIME_OMIT }, { seconds, nanoseconds } };
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
};

TEST_F(StatusCommands, TheStorageRootExistsForAnAppThatStoredNothing)
{
    // Each of these paths means the root, which the preamble has just created.
    for (std::string path : { "", ".", "/" })
        EXPECT_EQ(fs_exists(app, "fresh", path).value(), true) << path;
    auto stat = fs_stat(app, "fresh", "");
    ASSERT_TRUE(stat) << stat.error_text();
    ASSERT_TRUE(stat->has_value());
    EXPECT_TRUE((*stat)->is_directory);
    EXPECT_FALSE((*stat)->is_file);
    struct stat info { };
    ASSERT_EQ(::stat(root("fresh").c_str(), &info), 0);
    EXPECT_EQ((*stat)->size, static_cast<uint64_t>(info.st_size));
    EXPECT_TRUE((*stat)->mtime.has_value());
}

TEST_F(StatusCommands, AWrittenFileHasItsSize)
{
    ASSERT_TRUE(fs_write_file(app, "app", "five", { 1, 2, 3, 4, 5 }));
    set_mtime(stored("five"), 1'700'000'000, 123'456'789);
    EXPECT_EQ(fs_exists(app, "app", "five").value(), true);
    // The size and the set time come through, with only the part below a millisecond dropped.
    EXPECT_EQ(to_json(fs_stat(app, "app", "five")->value()),
        R"({"is_directory":false,"is_file":true,"size":5,"mtime":1700000000123})");
}

TEST_F(StatusCommands, ModificationTimesAroundTheEpoch)
{
    make_storage({ "at", "after", "before" });
    set_mtime(stored("at"), 0, 0);
    set_mtime(stored("after"), 0, 1'500'000);
    // The time before the epoch is stored, and fs_stat reports it as an absent mtime rather than
    // failing.
    set_mtime(stored("before"), -1, 999'999'999);
    EXPECT_EQ(fs_stat(app, "app", "at")->value().mtime, std::optional<uint64_t>(0));
    EXPECT_EQ(fs_stat(app, "app", "after")->value().mtime, std::optional<uint64_t>(1));
    EXPECT_EQ(fs_stat(app, "app", "before")->value().mtime, std::nullopt);
}

TEST_F(StatusCommands, NothingThereIsFalseAndNull)
{
    make_storage({ "f" });
    make_link(stored("missing"), stored("dangling"));
    // A dangling link has no status when followed, and a NUL byte reaches nothing, so both count
    // as missing, like a name below a file.
    for (std::string path :
        { std::string("missing"), std::string("f/x"), std::string("dangling"), std::string("f\0", 2) }) {
        EXPECT_EQ(fs_exists(app, "app", path).value(), false) << path;
        auto stat = fs_stat(app, "app", path);
        ASSERT_TRUE(stat) << stat.error_text();
        EXPECT_FALSE(stat->has_value()) << path;
    }
}

TEST_F(StatusCommands, ADotDotSegmentEscapesRatherThanAnsweringFalse)
{
    // ".." is refused before the disk is looked at, so the answer is an error, not false.
    EXPECT_EQ(fs_exists(app, "app", "a/../b").error_text(), "Path escapes the app data directory.");
    EXPECT_EQ(fs_stat(app, "app", "..").error_text(), "Path escapes the app data directory.");
}

TEST_F(StatusCommands, LinksAreFollowed)
{
    make_storage({ "d/", "f" });
    make_link(stored("d"), stored("to_dir"));
    make_link(stored("f"), stored("to_file"));
    EXPECT_TRUE(fs_stat(app, "app", "to_dir")->value().is_directory);
    FsStat file = fs_stat(app, "app", "to_file")->value();
    EXPECT_TRUE(file.is_file);
    // The size is the target's, which shows the link was followed.
    EXPECT_EQ(file.size, std::string("content of f").size());
}

TEST_F(StatusCommands, APipeIsNeitherFileNorDirectory)
{
    make_storage({});
    ASSERT_EQ(::mkfifo(stored("pipe").c_str(), 0600), 0);
    FsStat pipe = fs_stat(app, "app", "pipe")->value();
    EXPECT_FALSE(pipe.is_directory);
    EXPECT_FALSE(pipe.is_file);
}

TEST_F(StatusCommands, AnUnsearchableDirectoryHidesWhatIsBelow)
{
    make_storage({ "locked/", "locked/f" });
    // Lets the unprivileged user reach the storage, while locked is then searchable by its owner
    // only.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(stored("locked").c_str(), 0700), 0);
    std::string answer = testing::run_as_nobody([&] {
        auto stat = fs_stat(app, "app", "locked/f");
        return testing::outcome(fs_exists(app, "app", "locked/f")) + "|"
            + (fs_exists(app, "app", "locked/f").value() ? "true" : "false") + "|"
            + (stat && !stat->has_value() ? "null" : "not null");
    });
    // Both commands succeed: a path below a directory the user cannot search counts as missing,
    // giving false and null, not a failure.
    EXPECT_EQ(answer, "ok|false|null");
}

} // namespace
} // namespace trelvo::fs
