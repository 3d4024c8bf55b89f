#include "main/setup.h"

#include "importer/staging.h"
#include "main/app_state.h"
#include "main/develop_mode.h"
#include "main/shell_app_handle.h"
#include "server/server.h"

namespace trelvo::main {

Result<void> on_setup(shell::ShellHandle& app)
{
    std::string root = appdata::apps_dir(ShellAppHandle(app));
    // What an import killed midway left aside; the apps directory never held it.
    importer::sweep_staging_area(root);
    uint16_t port = server::start(std::move(root));
    std::optional<DevelopMode> develop = parse_develop_args();
    // Registered once per process, so the answer (newly registered or not) tells nothing.
    (void)app.states().manage(AppState { port, std::move(develop) });
    return {};
}

} // namespace trelvo::main
