/*
 * Builds the long way by creating each directory through the descriptor of the one above it, then
 * linking the end of the chain from a short name so that the path it returns stays short.
 */
#include "testing/long_real_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/fd.h"

namespace trelvo::testing {

namespace {

constexpr int kDepth = 17;
constexpr std::size_t kNameSize = 230;

} // namespace

std::string make_long_way(const std::string& directory, const std::string& target)
{
    // Each level is made relative to the one above: the whole path is too long to name.
    Fd level(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(level) << directory;
    std::string chain;
    for (int i = 0; i < kDepth && level; ++i) {
        // Each level gets its own letter: level 0 is 230 'a's and level 16 is 230 'q's.
        std::string name(kNameSize, static_cast<char>('a' + i));
        EXPECT_EQ(::mkdirat(level.get(), name.c_str(), 0755), 0) << "level " << i;
        level = Fd(::openat(level.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        EXPECT_TRUE(level) << "level " << i;
        chain += (chain.empty() ? "" : "/") + name;
    }
    std::string last(kNameSize, 'z');
    EXPECT_EQ(::symlinkat(target.c_str(), level.get(), last.c_str()), 0);
    // chain is relative, so "s" resolves against directory: 17 names of 230 bytes plus 16 slashes
    // make 3926 bytes, while the returned "s/" plus 230 'z's is 232.
    EXPECT_EQ(::symlink(chain.c_str(), (directory + "/s").c_str()), 0);
    return "s/" + last;
}

} // namespace trelvo::testing
