#include "importer/app_info.h"

#include <nlohmann/json.hpp>

namespace trelvo::importer {

namespace {

nlohmann::ordered_json as_json(const AppInfo& info)
{
    return nlohmann::ordered_json { { "id", info.id }, { "name", info.name } };
}

std::string dump(const nlohmann::ordered_json& value)
{
    // Texts are valid UTF-8 by construction; replacement keeps a stray byte from throwing.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

std::string to_json(const AppInfo& info)
{
    return dump(as_json(info));
}

std::string to_json(const std::vector<AppInfo>& infos)
{
    auto array = nlohmann::ordered_json::array();
    for (const auto& info : infos)
        array.push_back(as_json(info));
    return dump(array);
}

} // namespace trelvo::importer
