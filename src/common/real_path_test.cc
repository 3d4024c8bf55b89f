/*
 * Tests real_path against a temporary tree. Links, "." and "..", and doubled slashes must resolve
 * against the fixture's real root. Each failing case (missing, dangling link, path below a file,
 * link loop, NUL byte) must answer the exact error text.
 */
#include "common/real_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo {
namespace {

using testing::ScopedTempDir;

// A temporary tree: dir/file, a link to dir, a dangling link and a link loop.
class RealPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::mkdir((temp / "dir").c_str(), 0777), 0);
        testing::write_file(temp / "dir/file", "x");
        ASSERT_EQ(::symlink((temp / "dir").c_str(), (temp / "link").c_str()), 0);
        ASSERT_EQ(::symlink((temp / "nowhere").c_str(), (temp / "dangling").c_str()), 0);
        // A link that names itself, so resolving it runs into ELOOP.
        ASSERT_EQ(::symlink((temp / "loop").c_str(), (temp / "loop").c_str()), 0);
        // The temporary directory may itself lie under a link, so expected answers are built on
        // its resolved form.
        auto real_temp = real_path(temp.path());
        ASSERT_TRUE(real_temp) << real_temp.error_text();
        real = *real_temp;
    }

    ScopedTempDir temp;
    std::string real;
};

TEST_F(RealPath, ResolvesLinksDotsAndRepeatedSlashes)
{
    EXPECT_EQ(*real_path(temp / "link//./file"), real + "/dir/file");
    // "dir/.." returns to the root before "link" is followed, and the trailing slash leaves no
    // mark on the answer.
    EXPECT_EQ(*real_path(temp / "dir/../link/"), real + "/dir");
}

struct FailureCase {
    std::string name;
    std::string relative;
    std::string error;
};

class RealPathFailure : public RealPath, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(RealPathFailure, AnswersTheSystemsErrorText)
{
    auto resolved = real_path(temp / GetParam().relative);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error_text(), GetParam().error);
}

// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, RealPathFailure,
    ::testing::ValuesIn(std::vector<FailureCase> {
        { "missing", "missing", "No such file or directory (os error 2)" },
        { "dangling_link", "dangling", "No such file or directory (os error 2)" },
        { "below_a_file", "dir/file/x", "Not a directory (os error 20)" },
        { "link_loop", "loop", "Too many levels of symbolic links (os error 40)" },
        { "nul_byte", std::string("dir\0x", 5), "file name contained an unexpected NUL byte" },
    }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo
