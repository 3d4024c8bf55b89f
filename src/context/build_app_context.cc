#include "context/app_context.h"

#include <utility>

namespace trelvo::context {

shell::AppContext build_app_context(shell::AssetTable assets)
{
    return shell::AppContext { &kGeneratedContext, std::move(assets) };
}

} // namespace trelvo::context
