/*
 * Pairs the given assets with a pointer to the generated context data.
 */
#include "context/app_context.h"

#include <utility>

namespace trelvo::context {

context::AppContext build_app_context(context::AssetTable assets)
{
    return context::AppContext { &kGeneratedContext, std::move(assets) };
}

} // namespace trelvo::context
