#include "common/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "common/os_error.h"
#include "common/sys_path.h"

namespace trelvo {

Result<bool> is_regular_file(int fd)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return os_error(errno);
    return S_ISREG(status.st_mode);
}

Result<Fd> open_regular_file(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    // O_NONBLOCK makes the open of a pipe return at once; it changes nothing for a
    // regular file, whose reads never wait.
    Fd file(::open(*c, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file)
        return os_error(errno);
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        return os_error(errno);
    if (S_ISDIR(status.st_mode))
        return os_error(EISDIR);
    if (!S_ISREG(status.st_mode))
        return os_error(EINVAL);
    return file;
}

} // namespace trelvo
