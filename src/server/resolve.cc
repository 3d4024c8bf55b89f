/*
 * Turns a request path into an answer in steps, each of which can end it. The path is joined to
 * the root, with index.html standing for an empty path or a directory. The result is
 * canonicalized, answered 403 when it lies outside the root, and otherwise opened as the body,
 * typed by its extension. Each other failing step answers 404.
 */
#include "server/resolve.h"

#include <sys/stat.h>

#include "common/path_within.h"
#include "common/real_path.h"
#include "common/sys_path.h"
#include "server/response.h"
#include "server/served_file.h"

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

} // namespace

Answer resolve(const std::string& root, std::string_view url_path)
{
    // Leading slashes are dropped before joining, so "///app//index.html" leaves
    // "app//index.html". An empty path or one of only slashes yields npos, so the empty relative
    // part falls back to index.html.
    std::size_t slashes = url_path.find_first_not_of('/');
    std::string_view relative = slashes == std::string_view::npos ? std::string_view() : url_path.substr(slashes);
    std::string joined = join_path(root, relative.empty() ? std::string_view("index.html") : relative);
    auto joined_path = c_path(joined);
    if (!joined_path)
        return not_found();
    if (is_directory(*joined_path))
        joined = join_path(joined, "index.html");
    // Canonicalizing before the root check means ".." and symbolic links are judged by where they
    // really lead.
    auto canonical = real_path(joined);
    if (!canonical)
        return not_found();
    if (!is_within(RootPath(root), *canonical))
        return forbidden();
    auto body = open_served_file(*canonical);
    if (!body)
        return not_found();
    return { 200, content_type_for(*canonical), std::move(*body) };
}

} // namespace trelvo::server
