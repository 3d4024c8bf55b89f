// The JSON texts that resolve command calls, one writer per result type, with the
// records' own key orders. Bytes are no JSON: they resolve as bytes.
#pragma once

#include "fs/records.h"
#include "importer/app_info.h"
#include "main/develop_mode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvo::main {

std::string answer_json(uint16_t port);
std::string answer_json(bool value);
std::string answer_json(const std::string& text);
// A literal would otherwise be taken as true by the bool writer.
std::string answer_json(const char* text) = delete;
// The DevelopMode object, or null.
std::string answer_json(const std::optional<DevelopMode>& mode);
std::string answer_json(const importer::AppInfo& info);
std::string answer_json(const std::vector<importer::AppInfo>& infos);
std::string answer_json(const std::vector<fs::FsDirEntry>& entries);
// The FsStat object, or null.
std::string answer_json(const std::optional<fs::FsStat>& stat);

} // namespace trelvo::main
