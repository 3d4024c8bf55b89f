/*
 * Checks that Dir closes its stream only when the owner that holds it lets go, by watching the
 * stream's descriptor.
 */
#include "common/dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

// Whether `fd` is an open descriptor of this process.
bool is_open(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Dir, ClosesItsStreamWhenItGoesAwayAndNotBefore)
{
    testing::ScopedTempDir temp;
    int fd = -1;
    {
        Dir dir(::opendir(temp.path().c_str()));
        ASSERT_TRUE(dir);
        // The stream's descriptor stands in for the stream: it is open exactly while the stream
        // is.
        fd = ::dirfd(dir.get());
        Dir moved = std::move(dir);
        EXPECT_FALSE(dir);
        EXPECT_TRUE(is_open(fd)) << "moving hands the stream on";
        Dir assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(is_open(fd));
    }
    // Only assigned still held the stream when the block ended, so its destructor closed it.
    EXPECT_FALSE(is_open(fd));
}

TEST(Dir, ResetClosesTheStreamItHeld)
{
    testing::ScopedTempDir temp;
    Dir dir(::opendir(temp.path().c_str()));
    ASSERT_TRUE(dir);
    int fd = ::dirfd(dir.get());
    dir.reset();
    EXPECT_FALSE(dir);
    EXPECT_FALSE(is_open(fd));
}

} // namespace
} // namespace trelvo
