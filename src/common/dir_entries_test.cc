/*
 * Checks read_dir_entries on one entry of several kinds, including a link that must be reported as
 * a link and not as the directory it leads to, and on the descriptor of a regular file.
 */
#include "common/dir_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "common/fd.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

TEST(DirEntries, GivesEachEntrysOwnKindAndLeavesTheDescriptorOpen)
{
    testing::ScopedTempDir temp;
    ASSERT_EQ(::mkdir((temp / "dir").c_str(), 0777), 0);
    testing::write_file(temp / "file", "x");
    ASSERT_EQ(::symlink((temp / "dir").c_str(), (temp / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0666), 0);
    Fd directory(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory);

    auto entries = read_dir_entries(directory.get());
    ASSERT_TRUE(entries) << entries.error_text();
    // A map makes the comparison independent of the order the system returns entries in.
    std::map<std::string, mode_t> kinds;
    for (const DirEntry& entry : *entries)
        kinds[entry.name] = entry.kind;
    EXPECT_EQ(kinds,
        (std::map<std::string, mode_t> {
            { "dir", S_IFDIR }, { "fifo", S_IFIFO }, { "file", S_IFREG }, { "link", S_IFLNK } }));
    // F_GETFD fails on a closed descriptor, so success shows that the stream closed only its own
    // copy.
    EXPECT_NE(::fcntl(directory.get(), F_GETFD), -1) << "the caller's descriptor stays open";
}

TEST(DirEntries, ADescriptorOfNoDirectoryIsTheSystemsError)
{
    testing::ScopedTempDir temp;
    testing::write_file(temp / "file", "x");
    Fd file(::open((temp / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file);
    // fdopendir refuses a descriptor that is not a directory, and its ENOTDIR becomes the error
    // text.
    auto entries = read_dir_entries(file.get());
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error_text(), "Not a directory (os error 20)");
}

} // namespace
} // namespace trelvo
