/*
 * data_dir_for decides the directory from a DataDirSources value alone, so the rule can be tested
 * apart from the process; process_data_dir_sources fills that value from the environment and wraps
 * the password lookup in a lambda that runs only when XDG_DATA_HOME is not absolute and HOME is
 * empty or unset.
 */
#include "shell/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "common/os_error.h"
#include "common/sys_path.h"

namespace trelvo::shell {

namespace {

std::optional<std::string> environment(const char* name)
{
    // Unset gives nullopt and a set but empty variable gives an empty string; data_dir_for treats
    // both alike.
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

Result<std::string> password_home_of(uid_t uid)
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system suggests no size, and 16384 bytes is used then; an entry
    // larger than the buffer makes getpwuid_r return an error status, reported below.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    int status = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (status != 0)
        return Error("cannot read the password entry of user id " + std::to_string(uid) + ": " + os_error_text(status));
    if (!found)
        return Error("user id " + std::to_string(uid) + " has no password entry");
    if (!found->pw_dir || !*found->pw_dir)
        return Error("the password entry of user id " + std::to_string(uid) + " has no home directory");
    return std::string(found->pw_dir);
}

} // namespace

Result<std::string> data_dir_for(std::string_view identifier, const DataDirSources& sources)
{
    // Only an absolute path counts: "/x/data" gives "/x/data/<identifier>", while "x/data" or ""
    // falls through to the home directory.
    if (sources.xdg_data_home && !sources.xdg_data_home->empty() && (*sources.xdg_data_home)[0] == '/')
        return join_path(*sources.xdg_data_home, identifier);
    std::string home;
    if (sources.home && !sources.home->empty()) {
        home = *sources.home;
    } else {
        Result<std::string> password_home = sources.password_home
            ? sources.password_home()
            : Result<std::string>(Error("no password entry was looked up"));
        if (!password_home)
            return Error("unable to find the home directory: HOME is empty or unset and " + password_home.error_text());
        home = *password_home;
    }
    return join_path(join_path(home, ".local/share"), identifier);
}

DataDirSources process_data_dir_sources()
{
    return DataDirSources { environment("XDG_DATA_HOME"), environment("HOME"),
        [] { return password_home_of(getuid()); } };
}

} // namespace trelvo::shell
