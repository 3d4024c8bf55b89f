/*
 * Decides whether a path, existing or not, stays inside a root directory once symbolic links are
 * resolved. The whole path is resolved first. Failing that, the path's ancestors are tried from
 * the deepest upward, stopping at `base`, and the real path of the first one that exists is joined
 * with the unresolved rest and judged. A ".." among those unresolved names makes the answer
 * absent.
 */
#include "common/confine.h"

#include <errno.h>

#include <algorithm>
#include <vector>

#include "common/os_error.h"
#include "common/path_components.h"
#include "common/real_path.h"
#include "common/sys_path.h"

namespace trelvo {

namespace {

// The first `count` components, as an absolute or relative path like the one they came from.
std::string leading(const std::vector<std::string_view>& parts, std::size_t count, bool absolute)
{
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    // With no components, a relative path becomes "."; an absolute one has already produced "/".
    return out.empty() ? "." : out;
}

// The failures of realpath(3) that mean only that something on the way does not exist.
bool means_missing(int error_number)
{
    return error_number == ENOENT || error_number == ENOTDIR;
}

bool climbs(const std::vector<std::string_view>& parts, std::size_t from)
{
    return std::find(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end(), std::string_view(".."))
        != parts.end();
}

} // namespace

Result<std::optional<ConfinedPath>> confine(RootPath real_root, const std::string& path, std::string_view base)
{
    if (has_nul(path))
        return Error(kNulInPathMessage);
    RealPathLookup whole = look_up_real_path(path);
    if (whole.error_number == 0) {
        if (!is_within(real_root, whole.real))
            return std::optional<ConfinedPath>();
        return std::optional<ConfinedPath>(ConfinedPath { std::move(whole.real), true });
    }
    if (!means_missing(whole.error_number))
        return os_error(whole.error_number);

    std::vector<std::string_view> parts = path_components(path);
    bool absolute = !path.empty() && path.front() == '/';
    // count runs from one less than the number of components down to 0, so the full path, already
    // tried, is skipped and the last ancestor tried is "/" or ".".
    for (std::size_t count = parts.size(); count-- > 0;) {
        std::string ancestor = leading(parts, count, absolute);
        // Ancestors only get shorter, so once one leaves `base` none further up is tried; the path
        // is then taken as given.
        if (!is_within(RootPath(base), ancestor))
            break;
        RealPathLookup found = look_up_real_path(ancestor);
        if (found.error_number != 0) {
            if (!means_missing(found.error_number))
                return os_error(found.error_number);
            continue;
        }
        // Below a missing name, ".." climbs from a place that cannot be known.
        if (climbs(parts, count))
            return std::optional<ConfinedPath>();
        // Avoids a doubled slash when the ancestor resolves to the file-system root.
        std::string form = found.real == "/" ? "" : found.real;
        for (std::size_t i = count; i < parts.size(); ++i)
            form += "/" + std::string(parts[i]);
        if (!is_within(real_root, form))
            return std::optional<ConfinedPath>();
        return std::optional<ConfinedPath>(ConfinedPath { form, false });
    }
    if (climbs(parts, 0))
        return std::optional<ConfinedPath>();
    return std::optional<ConfinedPath>(ConfinedPath { path, false });
}

} // namespace trelvo
