/*
 * Checks open_regular_file. A regular file opens and can be read, while a pipe, a directory, a
 * device and a missing path each fail with the exact system error text.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

using testing::ScopedTempDir;

TEST(OpenRegularFile, OpensARegularFile)
{
    ScopedTempDir dir;
    std::string path = dir.path() + "/a.txt";
    testing::write_file(path, "hello");
    auto file = open_regular_file(path);
    ASSERT_TRUE(file) << file.error_text();
    char buffer[8] {};
    // Five bytes were written, so read returns 5 even though the buffer holds eight.
    EXPECT_EQ(::read(file->get(), buffer, sizeof buffer), 5);
    EXPECT_EQ(is_regular_file(file->get()).value(), true);
}

TEST(OpenRegularFile, RefusesAPipeWithoutWaitingForAWriter)
{
    ScopedTempDir dir;
    std::string path = dir.path() + "/pipe";
    // No writer ever opens this pipe, so an open that blocked would hang the test.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto file = open_regular_file(path);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error_text(), "Invalid argument (os error 22)");
}

TEST(OpenRegularFile, RefusesADirectoryAndADevice)
{
    ScopedTempDir dir;
    auto directory = open_regular_file(dir.path());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error_text(), "Is a directory (os error 21)");
    // /dev/zero is a character device: the open succeeds, but the fstat type check refuses it.
    auto device = open_regular_file("/dev/zero");
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error_text(), "Invalid argument (os error 22)");
}

TEST(OpenRegularFile, CarriesTheOpensOwnError)
{
    ScopedTempDir dir;
    auto missing = open_regular_file(dir.path() + "/missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error_text(), "No such file or directory (os error 2)");
}

} // namespace
} // namespace trelvo
