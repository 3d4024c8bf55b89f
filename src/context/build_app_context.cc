#include "context/app_context.h"

#include <utility>

namespace trelvo::shell {

const WindowConfig* AppContext::window(std::string_view label) const
{
    for (const WindowConfig& candidate : data->windows) {
        if (candidate.label == label)
            return &candidate;
    }
    return nullptr;
}

} // namespace trelvo::shell

namespace trelvo::context {

shell::AppContext build_app_context(shell::AssetTable assets)
{
    return shell::AppContext { &kGeneratedContext, std::move(assets) };
}

} // namespace trelvo::context
