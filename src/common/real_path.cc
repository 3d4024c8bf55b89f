#include "common/real_path.h"

#include <errno.h>
#include <stdlib.h>

#include <memory>

#include "common/os_error.h"
#include "common/sys_path.h"

namespace trelvo {

Result<std::string> real_path(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(*c, nullptr), &::free);
    if (!resolved)
        return os_error(errno);
    return std::string(resolved.get());
}

} // namespace trelvo
