// A write replaces a stored file as a whole: readers see the old content or the
// new, a failed write leaves the old content and nothing else behind, and the file
// keeps its mode and owner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "common/create_dirs.h"
#include "fs/fs.h"
#include "fs/testing/storage_test_support.h"

namespace trelvo::fs {
namespace {

using trelvo::testing::read_file;
using trelvo::testing::write_file;

constexpr std::size_t kMebibyte = 1024 * 1024;

class FileReplace : public testing::StorageTest { };

std::vector<uint8_t> filled(std::size_t size, uint8_t value)
{
    return std::vector<uint8_t>(size, value);
}

struct stat status_of(const std::string& path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Where the file system makes no files without a name (NFS, vfat), or /proc is
// missing to name one, the new file gets a temporary name of its own until the rename.
enum class Way { unnamed_new_file, named_new_file, without_proc };

struct WayCase {
    std::string name;
    Way way;
};

class FileReplaceEitherWay : public testing::StorageTest, public ::testing::WithParamInterface<WayCase> {
protected:
    // Runs `body` in a child where the new file is made the way the case names.
    std::string run_this_way(const std::function<std::string()>& body) const
    {
        switch (GetParam().way) {
        case Way::unnamed_new_file: return testing::run_in_child(body);
        case Way::named_new_file:
            return testing::run_in_child([&]() -> std::string {
                std::string refused = testing::refuse_unnamed_files();
                return refused == "ok" ? body() : refused;
            });
        case Way::without_proc: return testing::run_on_small_tmpfs("/proc", 64 * 1024, body);
        }
        return "no such way";
    }
};

TEST_P(FileReplaceEitherWay, AFullDiskKeepsTheOldContentWholeAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(create_dir_all(temp / "small"));
    std::string answer = testing::run_on_small_tmpfs(temp / "small", 16 * kMebibyte, [&] {
        return run_this_way([&] {
            testing::FixedDataDir on_tmpfs(temp / "small/share");
            const std::string data = temp / "small/share/apps/app/data";
            const auto old_content = filled(10 * kMebibyte, 'o');
            auto first = fs_write_file(on_tmpfs, "app", "big.bin", old_content);
            if (!first)
                return "first write: " + first.error_text();
            auto too_big = fs_write_file(on_tmpfs, "app", "big.bin", filled(20 * kMebibyte, 'n'));
            bool whole = read_file(data + "/big.bin") == std::string(old_content.begin(), old_content.end());
            std::string report = testing::outcome(too_big) + "|" + (whole ? "old content whole" : "old content lost")
                + "|" + testing::entry_names(data);
            // The space that the failed write took is free again.
            auto smaller = fs_write_text(on_tmpfs, "app", "big.bin", std::string(5 * kMebibyte, 'x'));
            report += "|" + testing::outcome(smaller);
            report += "|" + std::to_string(read_file(data + "/big.bin").size()) + "|" + testing::entry_names(data);
            return report;
        });
    });
    EXPECT_EQ(answer, "No space left on device (os error 28)|old content whole|big.bin|ok|5242880|big.bin");
}

TEST_P(FileReplaceEitherWay, KeepsModeAndOwnerAndWritesThroughNoLink)
{
    make_storage({ "f" });
    ASSERT_EQ(::chown(stored("f").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(stored("f").c_str(), 0640), 0);
    testing::make_link(temp / "outside.txt", stored("dangling"));
    std::string answer = run_this_way([&] {
        return testing::outcome(fs_write_text(app, "app", "f", "new")) + "|"
            + testing::outcome(fs_write_text(app, "app", "dangling", "x")) + "|"
            + testing::outcome(fs_write_text(app, "app", "d/new", "made"));
    });
    EXPECT_EQ(answer, "ok|Too many levels of symbolic links (os error 40)|ok");
    EXPECT_EQ(read_file(stored("f")), "new");
    struct stat info = status_of(stored("f"));
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(stored("d/new")), "made");
    EXPECT_FALSE(testing::exists_no_follow(temp / "outside.txt"));
    EXPECT_EQ(testing::entry_names(root()), "d,dangling,f");
}

INSTANTIATE_TEST_SUITE_P(Ways, FileReplaceEitherWay,
    ::testing::ValuesIn(std::vector<WayCase> {
        { "unnamed_new_file", Way::unnamed_new_file },
        { "named_new_file", Way::named_new_file },
        { "without_proc", Way::without_proc },
    }),
    [](const auto& info) { return info.param.name; });

TEST_F(FileReplace, ReadersNeverSeeTheFileEmptyOrTorn)
{
    const std::string small(64 * 1024, 's');
    const std::string large(256 * 1024, 'L');
    ASSERT_TRUE(fs_write_text(app, "app", "shared.txt", small));
    std::atomic<bool> writing { true };
    std::atomic<int> reads { 0 };
    std::atomic<int> bad_reads { 0 };
    std::thread reader([&] {
        while (writing) {
            std::string seen = read_file(stored("shared.txt"));
            if (seen != small && seen != large)
                ++bad_reads;
            ++reads;
        }
    });
    std::string failures;
    for (int round = 0; round < 200; ++round) {
        auto written = fs_write_text(app, "app", "shared.txt", round % 2 ? small : large);
        if (!written)
            failures += written.error_text() + "\n";
    }
    writing = false;
    reader.join();
    EXPECT_EQ(failures, "");
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad_reads.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(testing::entry_names(root()), "shared.txt");
}

class KeepsItsMode : public testing::StorageTest, public ::testing::WithParamInterface<mode_t> { };

TEST_P(KeepsItsMode, AnExistingFile)
{
    make_storage({ "f" });
    ASSERT_EQ(::chmod(stored("f").c_str(), GetParam()), 0);
    ASSERT_TRUE(fs_write_text(app, "app", "f", "new"));
    EXPECT_EQ(read_file(stored("f")), "new");
    EXPECT_EQ(status_of(stored("f")).st_mode & 07777, GetParam());
    EXPECT_EQ(testing::entry_names(root()), "f");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KeepsItsMode, ::testing::Values(0600, 0640, 0604, 0755, 0444, 02775), [](const auto& info) {
        char name[16];
        std::snprintf(name, sizeof name, "mode_%04o", static_cast<unsigned>(info.param));
        return std::string(name);
    });

// The directory lets the user create and rename files, but the file's own
// permissions refuse the write: it is refused as a write in place would be.
TEST_F(FileReplace, AFileTheUserMayNotWriteIsRefusedInADirectoryItMayWrite)
{
    make_storage({ "read-only", "own" });
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(root().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(stored("read-only").c_str(), 0644), 0);
    ASSERT_EQ(::chown(stored("own").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(stored("own").c_str(), 0600), 0);
    std::string answer = testing::run_as_nobody([&] {
        return testing::outcome(fs_write_text(app, "app", "read-only", "x")) + "|"
            + testing::outcome(fs_write_file(app, "app", "read-only", { 1 })) + "|"
            + testing::outcome(fs_write_text(app, "app", "own", "mine"));
    });
    EXPECT_EQ(answer, "Permission denied (os error 13)|Permission denied (os error 13)|ok");
    EXPECT_EQ(read_file(stored("read-only")), "content of read-only");
    EXPECT_EQ(status_of(stored("read-only")).st_uid, 0u);
    EXPECT_EQ(read_file(stored("own")), "mine");
    EXPECT_EQ(status_of(stored("own")).st_uid, 65534u);
    EXPECT_EQ(status_of(stored("own")).st_mode & 07777, 0600u);
    EXPECT_EQ(testing::entry_names(root()), "own,read-only");
}

// A named pipe or a device is never written: opening a pipe for writing waits for a
// reader, and nothing in the storage is replaced by a write that was refused.
class WriteRefuses : public testing::StorageTest, public ::testing::WithParamInterface<mode_t> { };

TEST_P(WriteRefuses, AFileThatIsNotRegular)
{
    make_storage({});
    ASSERT_EQ(::mknod(stored("node").c_str(), GetParam() | 0666, GetParam() == S_IFCHR ? makedev(1, 3) : 0), 0);
    std::string answer = testing::run_in_child([&] {
        // A write that waits for ever ends the child, not the test run.
        ::alarm(10);
        return testing::outcome(fs_write_text(app, "app", "node", "x")) + "|"
            + testing::outcome(fs_write_file(app, "app", "node", { 1 }));
    });
    EXPECT_EQ(answer, "Invalid argument (os error 22)|Invalid argument (os error 22)");
    EXPECT_EQ(status_of(stored("node")).st_mode & S_IFMT, GetParam());
    EXPECT_EQ(testing::entry_names(root()), "node");
}

INSTANTIATE_TEST_SUITE_P(Kinds, WriteRefuses, ::testing::Values(S_IFIFO, S_IFCHR),
    [](const auto& info) { return info.param == S_IFIFO ? "named_pipe" : "character_device"; });

} // namespace
} // namespace trelvo::fs
