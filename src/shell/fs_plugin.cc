#include "shell/fs_plugin.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/byte_codec.h"
#include "common/confine.h"
#include "common/file_io.h"
#include "common/json_members.h"
#include "common/os_error.h"
#include "common/path_components.h"
#include "common/path_within.h"
#include "common/real_path.h"
#include "common/remove_tree.h"
#include "shell/face/shell_errors.h"

namespace trelvo::shell {

namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;

Error fs_error(const std::error_code& code)
{
    return os_error(code.value());
}

// Whether the deepest part of `path` that is there at all is a link that leads
// nowhere. The plugin writes through links, and writing through a dangling one would
// create its target, wherever that is, so such a path is refused.
bool ends_in_dangling_link(const std::string& path)
{
    std::error_code code;
    stdfs::path existing = path;
    while (!stdfs::exists(stdfs::symlink_status(existing, code)) && existing.has_relative_path())
        existing = existing.parent_path();
    return stdfs::is_symlink(stdfs::symlink_status(existing, code)) && !stdfs::exists(existing, code);
}

// The data directory as the environment spells it may hold doubled or trailing
// slashes and links; it need not exist yet.
Result<stdfs::path> real_data_dir(const std::string& data_dir)
{
    std::error_code code;
    stdfs::path real = stdfs::weakly_canonical(data_dir, code);
    if (code)
        return fs_error(code);
    real = real.lexically_normal();
    return real.has_filename() ? real : real.parent_path();
}

struct Request {
    std::string path;
    // The arguments' members as they stand: a byte array is decoded from its own text,
    // never built into a JSON tree of one node per byte.
    const JsonMembers* args;
};

// The file is replaced whole, never truncated in place (readers see the old content
// or the new); a link inside the data directory is written through to its target.
Result<std::string> write_bytes(const std::string& path, const std::string& bytes)
{
    std::error_code code;
    stdfs::path target = stdfs::canonical(path, code);
    TRY(trelvo::write_whole_file(code ? path : target.string(), bytes));
    return std::string("null");
}

// Regular files only: a named pipe would block the event loop until a writer came.
Result<std::string> read_bytes(const std::string& path)
{
    auto bytes = trelvo::read_whole_file(path);
    if (!bytes)
        return bytes.error();
    return std::string(bytes->begin(), bytes->end());
}

// The text of a member that is a JSON string; absent when there is none or it is no string.
std::optional<std::string> string_member(const JsonMembers& args, const char* key)
{
    std::optional<std::string_view> member = args.find(key);
    if (!member)
        return std::nullopt;
    Json value = Json::parse(*member, nullptr, false);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

bool flag(const JsonMembers& args, const char* key)
{
    std::optional<std::string_view> member = args.find(key);
    return member && *member == "true";
}

using Operation = Result<std::string> (*)(std::string_view command, const Request& request);

Result<std::string> fs_exists(std::string_view, const Request& request)
{
    struct stat status { };
    return std::string(lstat(request.path.c_str(), &status) == 0 ? "true" : "false");
}

Result<std::string> fs_mkdir(std::string_view, const Request& request)
{
    std::error_code code;
    if (flag(*request.args, "recursive"))
        stdfs::create_directories(request.path, code);
    else if (!stdfs::create_directory(request.path, code) && !code)
        return os_error(EEXIST);
    if (code)
        return fs_error(code);
    return std::string("null");
}

Result<std::string> fs_read_dir(std::string_view, const Request& request)
{
    std::error_code code;
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (stdfs::directory_iterator it(request.path, code), end; !code && it != end; it.increment(code)) {
        stdfs::file_status status = it->symlink_status();
        entries.push_back(nlohmann::ordered_json::object({ { "name", it->path().filename().string() },
            { "is_directory", stdfs::is_directory(status) }, { "is_file", stdfs::is_regular_file(status) } }));
    }
    if (code)
        return fs_error(code);
    return entries.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<std::string> fs_read_file(std::string_view, const Request& request)
{
    auto bytes = trelvo::read_whole_file(request.path);
    if (!bytes)
        return bytes.error();
    std::string out;
    append_byte_array(out, *bytes);
    return out;
}

Result<std::string> fs_read_text_file(std::string_view, const Request& request)
{
    auto bytes = read_bytes(request.path);
    if (!bytes)
        return bytes.error();
    return Json(*bytes).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A directory goes with everything in it, anything else (a link too) goes alone, and
// nothing there is nothing to remove.
Result<void> remove_recursively(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT ? Result<void>() : os_error(errno);
    if (S_ISDIR(status.st_mode))
        return remove_tree(path);
    if (::unlink(path.c_str()) != 0)
        return os_error(errno);
    return {};
}

Result<std::string> fs_remove(std::string_view, const Request& request)
{
    if (flag(*request.args, "recursive")) {
        TRY(remove_recursively(request.path));
        return std::string("null");
    }
    std::error_code code;
    if (!stdfs::remove(request.path, code) && !code)
        return os_error(ENOENT);
    if (code)
        return fs_error(code);
    return std::string("null");
}

Result<std::string> fs_stat(std::string_view, const Request& request)
{
    struct stat status { };
    if (lstat(request.path.c_str(), &status) != 0)
        return os_error(errno);
    uint64_t mtime = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    nlohmann::ordered_json out = nlohmann::ordered_json::object(
        { { "is_directory", S_ISDIR(status.st_mode) }, { "is_file", S_ISREG(status.st_mode) },
            { "size", static_cast<uint64_t>(status.st_size) }, { "mtime", mtime } });
    return out.dump();
}

Result<std::string> fs_write_file(std::string_view command, const Request& request)
{
    const std::string refusal = argument_error(command, "data", "expected an array of byte values");
    std::optional<std::string_view> member = request.args->find("data");
    if (!member)
        return Error(refusal);
    auto bytes = parse_byte_array(*member);
    if (!bytes)
        return Error(refusal);
    return write_bytes(request.path, std::string(bytes->begin(), bytes->end()));
}

Result<std::string> fs_write_text_file(std::string_view command, const Request& request)
{
    std::optional<std::string> text = string_member(*request.args, "data");
    if (!text)
        return Error(argument_error(command, "data", "expected a string"));
    return write_bytes(request.path, *text);
}

struct Command {
    std::string_view name;
    Operation operation;
};

constexpr Command kCommands[] = {
    { "fs.exists", fs_exists },
    { "fs.mkdir", fs_mkdir },
    { "fs.read_dir", fs_read_dir },
    { "fs.read_file", fs_read_file },
    { "fs.read_text_file", fs_read_text_file },
    { "fs.remove", fs_remove },
    { "fs.stat", fs_stat },
    { "fs.write_file", fs_write_file },
    { "fs.write_text_file", fs_write_text_file },
};

const Command* find_command(std::string_view name)
{
    for (const Command& candidate : kCommands) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

} // namespace

bool is_fs_command(std::string_view name)
{
    return find_command(name) != nullptr;
}

Result<std::string> normalise_absolute_path(std::string_view path)
{
    if (path.empty() || path[0] != '/')
        return Error("path must be absolute: " + std::string(path));
    if (path.find('\0') != std::string_view::npos)
        return Error("file name contained an unexpected NUL byte");
    std::string out;
    for (std::string_view part : path_components(path)) {
        if (part == "." || part == "..")
            return Error("path must not contain \".\" or \"..\": " + std::string(path));
        out += "/" + std::string(part);
    }
    return out.empty() ? std::string("/") : out;
}

Result<std::string> run_fs_command(
    std::string_view command, std::string_view args_json, const std::string& data_dir, const ScopeCheck& scope_check)
{
    const Command* found = find_command(command);
    if (!found)
        return Error(command_not_found_error(command));
    auto args = JsonMembers::read(args_json);
    if (!args)
        return Error(argument_error(command, "path", "the arguments are not JSON"));
    std::optional<std::string> given_path = string_member(*args, "path");
    if (!given_path)
        return Error(argument_error(command, "path", "expected a string"));
    auto path = normalise_absolute_path(*given_path);
    if (!path)
        return path.error();
    // Both sides are compared in their real form, so neither the spelling of the data
    // directory nor a link on the way decides.
    auto root = real_data_dir(data_dir);
    if (!root)
        return root.error();
    // The same confinement as the storage's, walked up to "/": the path or its deepest
    // existing ancestor must really lie in the data directory.
    std::string real_root = root->string();
    auto confined = confine(RootPath(real_root), *path, "/");
    if (!confined)
        return confined.error();
    if (!*confined || ends_in_dangling_link(*path))
        return Error("path leads out of the data directory: " + *path);
    TRY(scope_check((*confined)->real, real_root));
    try {
        return found->operation(command, Request { *path, &*args });
    } catch (const std::exception& error) {
        return Error(error.what());
    }
}

} // namespace trelvo::shell
