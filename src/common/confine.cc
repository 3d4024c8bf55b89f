#include "common/confine.h"

#include <vector>

#include "common/path_components.h"
#include "common/real_path.h"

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
    return out.empty() ? "." : out;
}

} // namespace

std::optional<ConfinedPath> confine(RootPath real_root, const std::string& path, std::string_view base)
{
    if (auto real = real_path(path)) {
        if (!is_within(real_root, *real))
            return std::nullopt;
        return ConfinedPath { std::move(*real), true };
    }
    std::vector<std::string_view> parts = path_components(path);
    bool absolute = !path.empty() && path.front() == '/';
    for (std::size_t count = parts.size(); count-- > 0;) {
        std::string ancestor = leading(parts, count, absolute);
        if (!is_within(RootPath(base), ancestor))
            break;
        auto real = real_path(ancestor);
        if (!real)
            continue;
        std::string form = *real == "/" ? "" : *real;
        for (std::size_t i = count; i < parts.size(); ++i)
            form += "/" + std::string(parts[i]);
        if (!is_within(real_root, form))
            return std::nullopt;
        return ConfinedPath { form, false };
    }
    return ConfinedPath { path, false };
}

} // namespace trelvo
