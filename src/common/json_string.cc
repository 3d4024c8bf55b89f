/*
 * Dumps text as a compact JSON string, keeping non-ASCII bytes and replacing invalid UTF-8.
 */
#include "common/json_string.h"

#include <nlohmann/json.hpp>

namespace trelvo {

std::string json_string(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace trelvo
