#include "server/served_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "server/testing/large_files.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::server {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;

struct SizeCase {
    const char* name;
    std::size_t size;
    std::size_t in_memory;
    bool streamed;
};

class OpenServedFile : public ::testing::TestWithParam<SizeCase> { };

TEST_P(OpenServedFile, ReadsAtMostTheFirstPart)
{
    const SizeCase& c = GetParam();
    ScopedTempDir directory;
    write_pattern_file(directory / "file.bin", c.size);
    auto body = open_served_file(directory / "file.bin");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->length(), c.size);
    EXPECT_EQ(body->bytes(), pattern(0, c.in_memory));
    EXPECT_EQ(body->rest().valid(), c.streamed);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenServedFile,
    ::testing::ValuesIn(std::vector<SizeCase> {
        { "empty", 0, 0, false },
        { "small", 5, 5, false },
        { "exactly_the_first_part", kFirstPartSize, kFirstPartSize, false },
        { "one_byte_more", kFirstPartSize + 1, kFirstPartSize, true },
        { "large", 3 * kMebibyte, kFirstPartSize, true },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenServedFileFailures, WhatCannotBeOpenedOrReadIsAbsent)
{
    ScopedTempDir directory;
    ASSERT_EQ(::mkdir((directory / "sub").c_str(), 0755), 0);
    EXPECT_FALSE(open_served_file(directory / "missing"));
    EXPECT_FALSE(open_served_file(directory / "sub"));
}

TEST(OpenServedFileFailures, WhatIsNoRegularFileIsAbsentAndTheOpenDoesNotWait)
{
    ScopedTempDir directory;
    // No writer ever comes: an open that waited for one would never return.
    ASSERT_EQ(::mkfifo((directory / "pipe").c_str(), 0644), 0);
    EXPECT_FALSE(open_served_file(directory / "pipe"));
    // A device that never ends, where this process may make one; /dev/zero otherwise.
    std::string device = directory / "zero";
    if (::mknod(device.c_str(), S_IFCHR | 0644, ::makedev(1, 5)) != 0)
        device = "/dev/zero";
    EXPECT_FALSE(open_served_file(device));
}

TEST(OpenServedFileFailures, AFileThatReportsNoSizeAndHoldsMoreThanTheLimitIsAbsent)
{
    // /proc/self/pagemap reports a size of 0 and holds 8 bytes for every page of the
    // address space: far more than any bound.
    EXPECT_FALSE(open_served_file("/proc/self/pagemap"));
}

} // namespace
} // namespace trelvo::server
