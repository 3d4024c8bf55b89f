#include "importer/name_record.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/fd.h"
#include "common/regular_file.h"
#include "common/sys_path.h"
#include "common/utf8.h"

namespace trelvo::importer {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::optional<std::string> read_regular_file(const std::string& path)
{
    auto file = open_regular_file(path);
    if (!file)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(file->get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return content;
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

std::string name_record_text(const std::string& name)
{
    // nlohmann's compact form escapes exactly '"', '\', the short forms \b \t \n \f \r
    // and \u00XX for the other control characters; everything else stays as it is.
    nlohmann::ordered_json record { { "name", name } };
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void write_name_record(const std::string& app_dir, const std::string& name)
{
    std::string path = join_path(app_dir, kNameRecordFile);
    auto c = c_path(path);
    if (!c)
        return;
    Fd file(::open(*c, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file)
        return;
    std::string text = name_record_text(name);
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

std::optional<std::string> read_name_record(const std::string& app_dir)
{
    auto text = read_regular_file(join_path(app_dir, kNameRecordFile));
    // A byte order mark is no JSON white space: such a text is not one JSON value.
    if (!text || !is_valid_utf8(*text) || text->starts_with(kByteOrderMark))
        return std::nullopt;
    try {
        auto value = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (!value.is_object())
            return std::nullopt;
        auto name = value.find("name");
        if (name == value.end() || !name->is_string())
            return std::nullopt;
        return name->get<std::string>();
    } catch (const nlohmann::ordered_json::exception&) {
        return std::nullopt;
    }
}

} // namespace trelvo::importer
