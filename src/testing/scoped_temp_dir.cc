#include "testing/scoped_temp_dir.h"

#include "common/remove_tree.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace trelvo::testing {

namespace {

// Tests hand their directories to children that dropped their user id, so the base
// must be one every user may enter: TMPDIR when it is (each directory on the way
// searchable by others), else /tmp.
std::string base_directory()
{
    const char* tmpdir = getenv("TMPDIR");
    if (!tmpdir || !*tmpdir)
        return "/tmp";
    std::error_code error;
    std::filesystem::path path = std::filesystem::canonical(tmpdir, error);
    if (error)
        return "/tmp";
    for (;; path = path.parent_path()) {
        struct stat info { };
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !(info.st_mode & S_IXOTH))
            return "/tmp";
        if (path == path.root_path())
            return tmpdir;
    }
}

} // namespace

ScopedTempDir::ScopedTempDir()
{
    std::string pattern = base_directory() + "/trelvo-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        ADD_FAILURE() << "mkdtemp failed";
    m_path = buffer.data();
}

ScopedTempDir::~ScopedTempDir()
{
    std::error_code error;
    // Tests may leave directories without write or search permission behind.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(m_path.c_str(), 0700);
    // Through descriptors first, which also reaches entries whose paths are longer
    // than PATH_MAX.
    if (!remove_tree(m_path))
        std::filesystem::remove_all(m_path, error);
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(dir, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

} // namespace trelvo::testing
