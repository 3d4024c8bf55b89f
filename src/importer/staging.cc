#include "importer/staging.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "common/create_dirs.h"
#include "common/dir.h"
#include "common/os_error.h"
#include "common/parent_path.h"
#include "common/random_hex.h"
#include "common/remove_tree.h"
#include "common/sys_path.h"

namespace trelvo::importer {

namespace {

constexpr std::string_view kStagingName = "import-staging";

// Names tried for one import's directory before giving up; each failure means that a
// sweep removed the area, or took the directory before its lock was held.
constexpr int kCreateAttempts = 100;

// Waits for the lock; a file system without locks leaves the directory unlocked,
// and a sweep, which cannot lock it either, then passes it over.
void lock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renames `from` in the directory `from_dir` to `to` in `to_dir` without replacing
// anything; answers 0 or the error number. Where the file system or the kernel cannot
// refuse to replace (NFS, older kernels), the target is looked at first: a plain rename
// of a directory could then replace only an empty directory made in between, and
// nothing is lost with it.
int rename_no_replace(int from_dir, const char* from, int to_dir, const char* to)
{
    if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat info { };
    if (::fstatat(to_dir, to, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    if (::renameat(from_dir, from, to_dir, to) == 0)
        return 0;
    return errno == ENOTEMPTY ? EEXIST : errno;
}

// A name in the staging area that is never made twice, so that whoever still holds
// an entry by its name (a sweep between taking it and locking it) never meets a new
// entry there: "<pid>-<n>-<random>", where n counts every name this process makes and
// never starts again, and the random part tells this process from an earlier one that
// had the same pid.
std::string unique_entry_name()
{
    static std::atomic<std::uint64_t> names_made { 0 };
    return std::to_string(::getpid()) + "-" + std::to_string(names_made++) + "-" + random_hex64();
}

// Removes the entry `name` of the staging area (open as `root`), locked through
// `entry`, provided it is still the one that was locked. An import that ended let go
// of its lock once its directory was moved into the apps directory, so the lock alone
// does not say that the name still leads to what was locked: the entry is first moved
// to a name of its own, where nothing else can take its place, and removed only when
// it is the very directory (device and inode) that the lock is held on.
void remove_locked_entry(int root, const std::string& name, const Fd& entry)
{
    struct stat held {
    }, named {};
    if (::fstat(entry.get(), &held) != 0 || ::fstatat(root, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !same_file(held, named))
        return;
    std::string aside = unique_entry_name();
    if (rename_no_replace(root, name.c_str(), root, aside.c_str()) != 0)
        return;
    if (::fstatat(root, aside.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named)) {
        // A directory goes with everything in it, links inside removed as links; any
        // other entry (a file, a pipe) goes by itself.
        if (S_ISDIR(held.st_mode))
            (void)remove_tree_at(root, aside);
        else
            ::unlinkat(root, aside.c_str(), 0);
        return;
    }
    // Another entry took the name between the look and the move: it goes back.
    (void)rename_no_replace(root, aside.c_str(), root, name.c_str());
}

} // namespace

std::string staging_root(const std::string& apps_dir)
{
    return join_path(parent_path(apps_dir), kStagingName);
}

Result<StagingDir> StagingDir::create(const std::string& apps_dir)
{
    std::string root = staging_root(apps_dir);
    auto c_root = c_path(root);
    if (!c_root)
        return c_root.error();
    auto c_apps = c_path(apps_dir);
    if (!c_apps)
        return c_apps.error();
    // Giving up leaves no empty staging area behind, unless another import uses it.
    auto give_up = [&](int error) {
        ::rmdir(*c_root);
        return os_error(error);
    };
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        TRY(create_dir_all(root));
        struct stat root_info {
        }, apps_info {};
        if (::stat(*c_root, &root_info) == 0 && ::stat(*c_apps, &apps_info) == 0
            && root_info.st_dev != apps_info.st_dev)
            return give_up(EXDEV);

        std::string path = join_path(root, unique_entry_name());
        if (::mkdir(path.c_str(), 0777) != 0) {
            if (errno == EEXIST || errno == ENOENT)
                continue;
            return give_up(errno);
        }
        Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir)
            continue;
        lock(dir.get());
        // A sweep may have taken the directory for a leftover before the lock was held.
        struct stat held {
        }, named {};
        if (::fstat(dir.get(), &held) != 0 || ::lstat(path.c_str(), &named) != 0 || !same_file(held, named))
            continue;
        return StagingDir(std::move(root), std::move(path), std::move(dir));
    }
    return give_up(EEXIST);
}

StagingDir::StagingDir(StagingDir&& other) noexcept
    : m_root(std::exchange(other.m_root, {}))
    , m_path(std::exchange(other.m_path, {}))
    , m_lock(std::move(other.m_lock))
{
}

StagingDir::~StagingDir()
{
    if (!m_path.empty())
        (void)remove_tree(m_path);
    // Left standing while another import uses it.
    if (!m_root.empty())
        ::rmdir(m_root.c_str());
}

Result<bool> StagingDir::move_to(const std::string& dest)
{
    auto c_dest = c_path(dest);
    if (!c_dest)
        return c_dest.error();
    int error = rename_no_replace(AT_FDCWD, m_path.c_str(), AT_FDCWD, *c_dest);
    if (error == EEXIST)
        return false;
    if (error != 0)
        return os_error(error);
    m_path.clear();
    return true;
}

void sweep_staging_area(const std::string& apps_dir)
{
    std::string root_path = staging_root(apps_dir);
    auto c_root = c_path(root_path);
    if (!c_root)
        return;
    // The area is entered without following a link: a link or anything else that is
    // no directory stands where the area should be is left alone.
    Fd root(::open(*c_root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root)
        return;
    struct stat root_info { };
    if (::fstat(root.get(), &root_info) != 0)
        return;
    {
        // The listing reads through a descriptor of its own; every entry is reached
        // relative to `root`.
        Fd listing_fd(::dup(root.get()));
        if (!listing_fd)
            return;
        Dir dir(::fdopendir(listing_fd.get()));
        if (!dir)
            return;
        (void)listing_fd.release();
        while (const dirent* item = ::readdir(dir.get())) {
            std::string name = item->d_name;
            if (name == "." || name == "..")
                continue;
            // O_NONBLOCK: whatever stands here, opening it never waits.
            Fd entry(::openat(root.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!entry) {
                if (errno == ELOOP)
                    ::unlinkat(root.get(), name.c_str(), 0);
                continue;
            }
            // A running import holds its directory's lock.
            if (::flock(entry.get(), LOCK_EX | LOCK_NB) != 0)
                continue;
            remove_locked_entry(root.get(), name, entry);
        }
    }
    // Removed when empty, and only when the name still leads to the directory swept.
    struct stat named { };
    if (::lstat(*c_root, &named) == 0 && same_file(root_info, named))
        ::rmdir(*c_root);
}

} // namespace trelvo::importer
