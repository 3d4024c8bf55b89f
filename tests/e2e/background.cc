/*
 * Starts a helper program through the shared testing starter, leading its own process group, both
 * streams logged, three seconds' grace when stopped.
 */
#include "background.h"

namespace trelvo::e2e {

Child start_in_background(const std::vector<std::string>& argv, const std::string& log_path,
    const std::map<std::string, std::optional<std::string>>& environment)
{
    testing::ChildSetup setup;
    setup.log_path = log_path;
    setup.own_process_group = true;
    setup.stop_grace = std::chrono::seconds(3);
    return testing::start_program({ argv.front(), argv, environment }, setup);
}

} // namespace trelvo::e2e
