#include "server/resolve.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "common/fd.h"
#include "common/sys_path.h"
#include "server/response.h"

namespace trelvo::server {

namespace {

Answer not_found()
{
    return { 404, kTextPlain, Body::fixed("Not Found") };
}

Answer forbidden()
{
    return { 403, kTextPlain, Body::fixed("Forbidden") };
}

bool is_directory(const char* path)
{
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> canonical_path(const char* path)
{
    std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path, nullptr), &::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

ssize_t read_retrying(int fd, char* into, std::size_t size)
{
    ssize_t count;
    do {
        count = ::read(fd, into, size);
    } while (count < 0 && errno == EINTR);
    return count;
}

// A file that reports no size (as /proc files do) read to its end, the allocation
// growing as it fills.
std::optional<Body> read_to_end(const Fd& file)
{
    std::size_t capacity = 4096;
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            std::size_t grown = capacity * 2;
            auto larger = std::make_unique_for_overwrite<char[]>(grown);
            std::copy(bytes.get(), bytes.get() + size, larger.get());
            bytes = std::move(larger);
            capacity = grown;
        }
        ssize_t count = read_retrying(file.get(), bytes.get() + size, capacity - size);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return Body::owned(std::move(bytes), size);
        size += static_cast<std::size_t>(count);
    }
}

// The whole file, read into one allocation of the size it reports when opened and
// left unfilled: one read in the usual case, and no read to look for an end that the
// size already tells. A file that grows meanwhile is answered with the length it had;
// one that shrinks, with what was left.
std::optional<Body> read_whole_file(const char* path)
{
    Fd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return std::nullopt;
    if (status.st_size <= 0)
        return read_to_end(file);
    auto expected = static_cast<std::size_t>(status.st_size);
    auto bytes = std::make_unique_for_overwrite<char[]>(expected);
    std::size_t size = 0;
    while (size < expected) {
        ssize_t count = read_retrying(file.get(), bytes.get() + size, expected - size);
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        size += static_cast<std::size_t>(count);
    }
    return Body::owned(std::move(bytes), size);
}

// The next component of `path` from `position` on; repeated "/" and "." components
// are skipped, as a path's component list has none of them. Empty at the end.
std::string_view next_component(std::string_view path, std::size_t& position)
{
    for (;;) {
        while (position < path.size() && path[position] == '/')
            ++position;
        std::size_t end = path.find('/', position);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view component = path.substr(position, end - position);
        position = end;
        if (component != ".")
            return component;
    }
}

} // namespace

bool is_below(std::string_view root, std::string_view path)
{
    bool root_absolute = !root.empty() && root.front() == '/';
    bool path_absolute = !path.empty() && path.front() == '/';
    if (root_absolute != path_absolute)
        return false;
    std::size_t root_at = 0;
    std::size_t path_at = 0;
    for (;;) {
        std::string_view expected = next_component(root, root_at);
        if (expected.empty())
            return true;
        if (next_component(path, path_at) != expected)
            return false;
    }
}

Answer resolve(const std::string& root, std::string_view url_path)
{
    std::size_t slashes = url_path.find_first_not_of('/');
    std::string_view relative = slashes == std::string_view::npos ? std::string_view() : url_path.substr(slashes);
    std::string joined = join_path(root, relative.empty() ? std::string_view("index.html") : relative);
    auto joined_path = c_path(joined);
    if (!joined_path)
        return not_found();
    if (is_directory(*joined_path)) {
        joined = join_path(joined, "index.html");
        joined_path = joined.c_str();
    }
    auto canonical = canonical_path(*joined_path);
    if (!canonical)
        return not_found();
    if (!is_below(root, *canonical))
        return forbidden();
    auto body = read_whole_file(canonical->c_str());
    if (!body)
        return not_found();
    return { 200, content_type_for(*canonical), std::move(*body) };
}

} // namespace trelvo::server
