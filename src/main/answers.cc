/*
 * Turns each command result type into the JSON text that resolves a call, mostly by handing off to
 * the record's own to_json or json_string writer. A port becomes its decimal digits, a boolean
 * becomes the bare literal, and an absent optional becomes the literal null rather than an empty
 * text.
 */
#include "main/answers.h"

#include "common/json_members.h"

namespace trelvo::main {

std::string answer_json(uint16_t port)
{
    return std::to_string(port);
}

std::string answer_json(bool value)
{
    return value ? "true" : "false";
}

std::string answer_json(const std::string& text)
{
    return json_string(text);
}

std::string answer_json(const std::optional<DevelopMode>& mode)
{
    return mode ? to_json(*mode) : "null";
}

std::string answer_json(const importer::AppInfo& info)
{
    return importer::to_json(info);
}

std::string answer_json(const std::vector<importer::AppInfo>& infos)
{
    return importer::to_json(infos);
}

std::string answer_json(const std::vector<fs::FsDirEntry>& entries)
{
    return fs::to_json(entries);
}

std::string answer_json(const std::optional<fs::FsStat>& stat)
{
    return stat ? fs::to_json(*stat) : "null";
}

} // namespace trelvo::main
