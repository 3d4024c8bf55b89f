// One imported app as the launcher page sees it: its id (the directory name inside
// the apps directory) and its display name, with the JSON form every caller sends.
#pragma once

#include <string>
#include <vector>

namespace trelvo::importer {

struct AppInfo {
    std::string id;
    std::string name;
    bool operator==(const AppInfo&) const = default;
};

// The compact JSON object {"id":...,"name":...}, keys in that order.
std::string to_json(const AppInfo& info);
// A JSON array of such objects, in list order.
std::string to_json(const std::vector<AppInfo>& infos);

} // namespace trelvo::importer
