// A move-only owner of an open directory stream that closes it when it goes away,
// as Fd does for a descriptor.
#pragma once

#include <dirent.h>

#include <utility>

namespace trelvo {

class Dir {
public:
    Dir() = default;
    explicit Dir(DIR* dir)
        : m_dir(dir)
    {
    }
    Dir(Dir&& other) noexcept
        : m_dir(std::exchange(other.m_dir, nullptr))
    {
    }
    Dir& operator=(Dir&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_dir, nullptr));
        return *this;
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    ~Dir() { reset(); }

    DIR* get() const { return m_dir; }
    explicit operator bool() const { return m_dir != nullptr; }

    void reset(DIR* dir = nullptr)
    {
        if (DIR* old = std::exchange(m_dir, dir))
            ::closedir(old);
    }

private:
    DIR* m_dir { nullptr };
};

} // namespace trelvo
