// Test support for storage: an application handle over a temporary data directory,
// and the children a storage test runs pieces in.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "appdata/app_handle.h"
#include "testing/child_answer.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::fs::testing {

class FixedDataDir final : public appdata::AppHandle {
public:
    explicit FixedDataDir(std::string dir)
        : m_dir(std::move(dir))
    {
    }
    Result<std::string> data_dir() const override { return m_dir; }

private:
    std::string m_dir;
};

// A fresh per-user data directory "share" in a temporary directory, for the app "app".
class StorageTest : public ::testing::Test {
protected:
    std::string apps() const { return temp / "share/apps"; }
    std::string root(const std::string& app_id = "app") const { return apps() + "/" + app_id + "/data"; }
    // A path inside the storage root of "app".
    std::string stored(const std::string& relative) const { return root() + "/" + relative; }
    // Creates the storage root of "app" with the files and directories named
    // ("dir/" for a directory).
    void make_storage(std::initializer_list<std::string> entries) const;

    trelvo::testing::ScopedTempDir temp;
    FixedDataDir app { temp / "share" };
};

using trelvo::testing::run_as_nobody;
using trelvo::testing::run_in_child;
using trelvo::testing::run_on_small_tmpfs;

// "ok" for a success, else the error text: lets a child report any outcome.
template <typename T> std::string outcome(const Result<T>& result)
{
    return result ? "ok" : result.error_text();
}

// From now on this process is answered EOPNOTSUPP when it opens a file without a
// name (O_TMPFILE), as file systems without them answer (NFS, vfat). Only for a
// forked child: it cannot be undone. "ok", or why it could not be done.
std::string refuse_unnamed_files();

// The names in `directory`, sorted and joined by ",".
std::string entry_names(const std::string& directory);

bool exists_no_follow(const std::string& path);
bool is_directory(const std::string& path);
void make_link(const std::string& target, const std::string& link);

} // namespace trelvo::fs::testing
