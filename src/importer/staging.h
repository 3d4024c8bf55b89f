// The staging area where an import unpacks a bundle before the app appears: a sibling
// of the apps directory, on its file system, that the listing and the server never
// see. A finished import moves its directory into the apps directory with one rename;
// an import that was killed leaves only staging leftovers, which the next start sweeps.
#pragma once

#include <string>

#include "common/fd.h"
#include "common/result.h"

namespace trelvo::importer {

// "<parent of apps_dir>/import-staging": in the program's data directory.
std::string staging_root(const std::string& apps_dir);

// Removes what interrupted imports left in the staging area beside `apps_dir`, passing
// over the imports still running in other instances of the program; called when the
// program starts. Failures are left unreported.
void sweep_staging_area(const std::string& apps_dir);

// One import's directory inside the staging area, under a name that no process ever
// makes again. It holds a lock for as long as it lives, so that a sweep by another
// instance of the program passes it over. Removed with everything in it when it goes
// away, unless it was moved into place.
class StagingDir {
public:
    // Fails when the staging area cannot be made, or lies on another file system
    // than the apps directory (one rename could not move it there).
    static Result<StagingDir> create(const std::string& apps_dir);

    StagingDir(StagingDir&& other) noexcept;
    StagingDir& operator=(StagingDir&&) = delete;
    StagingDir(const StagingDir&) = delete;
    StagingDir& operator=(const StagingDir&) = delete;
    ~StagingDir();

    const std::string& path() const { return m_path; }

    // Renames the directory to `dest` unless something stands there already: true
    // when moved, false when `dest` is taken (a dangling link too).
    Result<bool> move_to(const std::string& dest);

private:
    StagingDir(std::string root, std::string path, Fd lock)
        : m_root(std::move(root))
        , m_path(std::move(path))
        , m_lock(std::move(lock))
    {
    }

    std::string m_root;
    std::string m_path; // empty once moved away
    Fd m_lock;
};

} // namespace trelvo::importer
