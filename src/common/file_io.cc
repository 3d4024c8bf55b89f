#include "common/file_io.h"
#include "common/random_hex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "common/fd.h"
#include "common/os_error.h"
#include "common/regular_file.h"
#include "common/sys_path.h"
#include "common/write_all.h"

namespace trelvo {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// read(2) again after an interruption.
ssize_t read_some(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

Result<std::vector<uint8_t>> read_all(int fd)
{
    struct stat info { };
    std::size_t expected = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        expected = static_cast<std::size_t>(info.st_size);
    // Sized for the file as it stands: a file read whole needs no more memory than itself.
    std::vector<uint8_t> bytes(expected);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // A small read past the expected size finds the end, or a file that grew.
            uint8_t probe[4096];
            ssize_t got = read_some(fd, probe, sizeof probe);
            if (got < 0)
                return os_error(errno);
            if (got == 0)
                break;
            bytes.resize(std::max(bytes.size() * 2, filled + kReadChunk));
            std::memcpy(bytes.data() + filled, probe, static_cast<std::size_t>(got));
            filled += static_cast<std::size_t>(got);
            continue;
        }
        ssize_t got = read_some(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return os_error(errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// A new file is written beside the one it replaces and renamed over it once it is
// complete and on the disk: readers see the old content or the new, never a part,
// and a write that fails (a full disk) leaves the old content whole.

// Names of new files before the rename: hidden, and random so that they meet no
// other name (an existing one is skipped).
constexpr std::string_view kTemporaryPrefix = ".trelvo-write-";
constexpr int kNameAttempts = 64;

std::string temporary_name()
{
    return std::string(kTemporaryPrefix) + random_hex64();
}

struct PathParts {
    std::string directory;
    std::string name;
};

// The directory that holds `path` and the last name in it.
PathParts split_path(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1) };
}

// The status of the file that `name` names now, whose mode and owner the new file
// takes over; nothing when there is none. Only a regular file is replaced, and only
// one that the process may write: renaming over it needs no permission on the file
// itself, so the permission is asked of the file as a write in place would ask it.
Result<std::optional<struct stat>> file_to_replace(int directory, const std::string& name)
{
    struct stat status { };
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::optional<struct stat>();
        return os_error(errno);
    }
    // A link at the path itself is never written through, as open(2) with O_NOFOLLOW
    // refuses it; a pipe or a device is neither waited on nor replaced.
    if (S_ISLNK(status.st_mode))
        return os_error(ELOOP);
    if (S_ISDIR(status.st_mode))
        return os_error(EISDIR);
    if (!S_ISREG(status.st_mode))
        return os_error(EINVAL);
    Fd file(::openat(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file)
        return os_error(errno);
    if (::fstat(file.get(), &status) != 0)
        return os_error(errno);
    if (!S_ISREG(status.st_mode))
        return os_error(EINVAL);
    return std::optional<struct stat>(status);
}

// Writes every byte into the new file, gives it the mode and owner of the file it
// replaces, and flushes it to the disk, so that only a complete file is renamed.
Result<void> fill(int fd, std::string_view bytes, const std::optional<struct stat>& replaced)
{
    TRY(write_all(fd, bytes));
    if (replaced) {
        struct stat status { };
        if (::fstat(fd, &status) != 0)
            return os_error(errno);
        // Only a privileged process gives a file away; others keep the group where they
        // belong to it, and otherwise the file becomes theirs.
        if (status.st_uid != replaced->st_uid || status.st_gid != replaced->st_gid) {
            if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
            // A change of owner clears the set-user-ID and set-group-ID bits.
            status.st_mode = 0;
        }
        if ((status.st_mode & 07777) != (replaced->st_mode & 07777) && ::fchmod(fd, replaced->st_mode & 07777) != 0)
            return os_error(errno);
    }
    if (::fsync(fd) != 0)
        return os_error(errno);
    return {};
}

// A name of a new file in `directory`, removed again unless the file was renamed.
class TemporaryName {
public:
    TemporaryName(int directory, std::string name)
        : m_directory(directory)
        , m_name(std::move(name))
    {
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName()
    {
        if (!m_name.empty())
            ::unlinkat(m_directory, m_name.c_str(), 0);
    }

    // Puts the file in the place of `target` with one rename.
    Result<void> rename_to(const std::string& target)
    {
        if (::renameat(m_directory, m_name.c_str(), m_directory, target.c_str()) != 0)
            return os_error(errno);
        m_name.clear();
        return {};
    }

private:
    int m_directory;
    std::string m_name;
};

// Writes the new file without a name, so that nothing is left behind when anything
// fails, the process included, and names it only to rename it. False when the file
// system makes no unnamed files, or /proc is missing to name one.
Result<bool> place_unnamed_file(
    int directory, const std::string& name, std::string_view bytes, const std::optional<struct stat>& replaced)
{
    Fd file(::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return false;
        return os_error(errno);
    }
    TRY(fill(file.get(), bytes, replaced));
    const std::string descriptor = "/proc/self/fd/" + std::to_string(file.get());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = temporary_name();
        if (::linkat(AT_FDCWD, descriptor.c_str(), directory, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            TemporaryName placed(directory, std::move(temporary));
            TRY(placed.rename_to(name));
            return true;
        }
        if (errno == ENOENT)
            return false;
        if (errno != EEXIST)
            return os_error(errno);
    }
    return os_error(EEXIST);
}

// Writes the new file under a temporary name of its own, removed on failure.
Result<void> place_named_file(
    int directory, const std::string& name, std::string_view bytes, const std::optional<struct stat>& replaced)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = temporary_name();
        Fd file(::openat(directory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file) {
            if (errno == EEXIST)
                continue;
            return os_error(errno);
        }
        TemporaryName placed(directory, std::move(temporary));
        TRY(fill(file.get(), bytes, replaced));
        return placed.rename_to(name);
    }
    return os_error(EEXIST);
}

} // namespace

Result<std::vector<uint8_t>> read_whole_file(const std::string& path)
{
    auto file = open_regular_file(path);
    if (!file)
        return file.error();
    try {
        return read_all(file->get());
    } catch (const std::bad_alloc&) {
        return os_error(ENOMEM);
    }
}

Result<void> write_whole_file(const std::string& path, std::string_view bytes)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    auto [directory_path, name] = split_path(path);
    // What open(2) would make of a path that ends in a directory.
    if (name.empty() || name == "." || name == "..")
        return os_error(EISDIR);
    Fd directory(::open(directory_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory)
        return os_error(errno);
    auto replaced = file_to_replace(directory.get(), name);
    if (!replaced)
        return replaced.error();
    auto placed = place_unnamed_file(directory.get(), name, bytes, *replaced);
    if (!placed)
        return placed.error();
    if (*placed)
        return {};
    return place_named_file(directory.get(), name, bytes, *replaced);
}

} // namespace trelvo
