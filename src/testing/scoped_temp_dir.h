// A real temporary directory for tests, removed with everything in it when the
// owner goes away.
#pragma once

#include <set>
#include <string>

namespace trelvo::testing {

class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& path() const { return m_path; }
    // `path()` joined with a relative name.
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// Writes `bytes` to `path`, creating or truncating it; fails the test on error.
void write_file(const std::string& path, const std::string& bytes);
// Reads the whole file; fails the test on error.
std::string read_file(const std::string& path);
// The names directly inside `dir`; none when it cannot be listed.
std::set<std::string> names_in(const std::string& dir);

} // namespace trelvo::testing
