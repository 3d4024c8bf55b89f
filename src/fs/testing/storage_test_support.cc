/*
 * Helpers for storage tests. StorageTest lays out an app's storage root under its temporary
 * directory, and refuse_unnamed_files puts a seccomp filter on the calling process so that openat
 * with the unnamed-file flag fails with EOPNOTSUPP. The rest are small file-system queries and a
 * link maker that tests use to check the results.
 */
#include "fs/testing/storage_test_support.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

#include "common/create_dirs.h"
#include "common/fd.h"
#include "testing/child_process.h"

namespace trelvo::fs::testing {

// Creates the root first, so an empty list still leaves an existing storage root. Because
// ASSERT_TRUE sits in a void helper, a failure returns from this function only, and the calling
// test goes on.
void StorageTest::make_storage(std::initializer_list<std::string> entries) const
{
    ASSERT_TRUE(create_dir_all(root()));
    for (const std::string& entry : entries) {
        // A trailing "/" marks a directory. For example, "css/" becomes a directory, while "a.txt"
        // becomes a file holding "content of a.txt".
        if (entry.ends_with("/"))
            ASSERT_TRUE(create_dir_all(stored(entry)));
        else
            trelvo::testing::write_file(stored(entry), "content of " + entry);
    }
}

std::string refuse_unnamed_files()
{
#if defined(__x86_64__)
    // A call made under another audit architecture would carry other syscall numbers, so the
    // filter checks the architecture before it looks at the number.
    constexpr uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
    return "no seccomp filter for this architecture";
#endif
    // The flag that makes a file without a name, without the O_DIRECTORY that it carries.
    constexpr uint32_t kUnnamedFlag = O_TMPFILE & ~O_DIRECTORY;
    // The filter runs in order. If the architecture differs, the call is allowed. If the call is
    // not openat, it is allowed. If openat's flags contain any bit of kUnnamedFlag, it fails with
    // EOPNOTSUPP. Anything else is allowed.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The low half of the flags (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFlag, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The program length is taken from the array, so adding a statement needs no count kept by
    // hand.
    sock_fprog program { static_cast<unsigned short>(std::size(filter)), filter };
    // Without PR_SET_NO_NEW_PRIVS, an unprivileged process cannot install a filter. Because the ||
    // short-circuits, errno comes from whichever prctl failed.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return "cannot install a seccomp filter: " + std::string(std::strerror(errno));
    return "ok";
}

// Throws std::filesystem::filesystem_error when the directory cannot be listed. An empty directory
// gives "".
std::string entry_names(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Sorting makes the result independent of the order in which the directory lists its entries.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

// Uses lstat, so a link that leads nowhere still counts as existing.
bool exists_no_follow(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// Uses stat, which follows links, so a link to a directory also answers true.
bool is_directory(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void make_link(const std::string& target, const std::string& link)
{
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

} // namespace trelvo::fs::testing
