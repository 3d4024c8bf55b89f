/*
 * Checks the exact JSON text of the records: key order, null mtime, escaping of names, and arrays.
 */
#include "fs/records.h"

#include <gtest/gtest.h>

namespace trelvo::fs {
namespace {

TEST(FsStatJson, WritesTheFourKeysInOrder)
{
    FsStat stat { .is_directory = false, .is_file = true, .size = 5, .mtime = 1700000000123 };
    EXPECT_EQ(to_json(stat), R"({"is_directory":false,"is_file":true,"size":5,"mtime":1700000000123})");
}

TEST(FsStatJson, WritesAnAbsentMtimeAsNull)
{
    // The largest uint64 size must print in full, with no rounding through floating point.
    FsStat stat { .is_directory = true, .is_file = false, .size = 18446744073709551615u, .mtime = std::nullopt };
    EXPECT_EQ(to_json(stat), R"({"is_directory":true,"is_file":false,"size":18446744073709551615,"mtime":null})");
}

TEST(FsDirEntryJson, WritesTheThreeKeysInOrderWithTheNameEscaped)
{
    FsDirEntry entry { .name = "a \"b\"\\\n\xC3\xA4", .is_directory = true, .is_file = false };
    // The quote, backslash and newline are escaped, and the two-byte UTF-8 character passes
    // through raw.
    EXPECT_EQ(to_json(entry), "{\"name\":\"a \\\"b\\\"\\\\\\n\xC3\xA4\",\"is_directory\":true,\"is_file\":false}");
}

TEST(FsDirEntryJson, WritesAListingAsAnArrayInItsOrder)
{
    std::vector<FsDirEntry> entries {
        { .name = "b", .is_directory = false, .is_file = true },
        { .name = "a", .is_directory = false, .is_file = false },
    };
    // Entries keep the order given and are not sorted by name.
    EXPECT_EQ(to_json(entries),
        R"([{"name":"b","is_directory":false,"is_file":true},{"name":"a","is_directory":false,"is_file":false}])");
    // An empty vector gives an empty array.
    EXPECT_EQ(to_json(std::vector<FsDirEntry> {}), "[]");
}

} // namespace
} // namespace trelvo::fs
