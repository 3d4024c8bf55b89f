// Whether a path lies inside a directory, compared by whole components. The
// directory comes as a RootPath, a type of its own, so that the two paths cannot
// trade places unnoticed: is_within(path, root) does not compile.
#pragma once

#include <string_view>

namespace trelvo {

// The directory that confines. It views the text it was made from, which must
// outlive it.
class RootPath {
public:
    explicit RootPath(std::string_view path)
        : m_path(path)
    {
    }
    std::string_view path() const { return m_path; }

private:
    std::string_view m_path;
};

// Whether `path` is `root` or lies below it. Both are read as text: repeated slashes
// and "." components count for nothing, an absolute path never lies within a
// relative root nor the other way round, and a sibling whose name merely begins with
// the root's last name ("/a/data2" beside "/a/data") is not within. ".." is an
// ordinary name here: callers compare real paths, which hold none.
bool is_within(RootPath root, std::string_view path);

} // namespace trelvo
