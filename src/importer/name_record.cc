#include "importer/name_record.h"

#include <nlohmann/json.hpp>

#include "common/file_io.h"
#include "common/sys_path.h"
#include "common/utf8.h"

namespace trelvo::importer {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file's bytes when it is a regular file that can be read whole.
std::optional<std::string> read_regular_file(const std::string& path)
{
    auto bytes = read_whole_file(path);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

} // namespace

std::string name_record_text(const std::string& name)
{
    // nlohmann's compact form escapes exactly '"', '\', the short forms \b \t \n \f \r
    // and \u00XX for the other control characters; everything else stays as it is.
    nlohmann::ordered_json record { { "name", name } };
    return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<void> write_name_record(const std::string& app_dir, const std::string& name)
{
    return write_whole_file(join_path(app_dir, kNameRecordFile), name_record_text(name));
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
