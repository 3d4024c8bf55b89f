/*
 * Thin forwarders: the getters read AppState fields, while list_apps and import_zip resolve the
 * apps directory from the handle on every call and return the importer's result unchanged.
 */
#include "main/program_commands.h"

#include "importer/importer.h"

namespace trelvo::main {

uint16_t get_server_port(const AppState& state)
{
    return state.server_port;
}

std::optional<DevelopMode> get_develop_mode(const AppState& state)
{
    return state.develop;
}

std::vector<importer::AppInfo> list_apps(const appdata::AppHandle& app)
{
    return importer::list_apps(appdata::apps_dir(app));
}

Result<importer::AppInfo> import_zip(const appdata::AppHandle& app, const std::string& path)
{
    return importer::import(appdata::apps_dir(app), path);
}

} // namespace trelvo::main
