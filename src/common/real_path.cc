/*
 * Resolves paths with realpath(3). look_up_real_path keeps the raw error number. real_path first
 * refuses a NUL byte with its own message, then turns any other failure into the system's error
 * text.
 */
#include "common/real_path.h"

#include <errno.h>
#include <stdlib.h>

#include <memory>

#include "common/os_error.h"
#include "common/sys_path.h"

namespace trelvo {

RealPathLookup look_up_real_path(const std::string& path)
{
    if (has_nul(path))
        return { {}, EINVAL };
    // With a null buffer, realpath allocates the answer itself; free releases it on every return.
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
    if (!resolved)
        return { {}, errno };
    return { resolved.get(), 0 };
}

Result<std::string> real_path(const std::string& path)
{
    auto c = c_path(path);
    if (!c)
        return c.error();
    RealPathLookup lookup = look_up_real_path(path);
    if (lookup.error_number != 0)
        return os_error(lookup.error_number);
    return std::move(lookup.real);
}

} // namespace trelvo
