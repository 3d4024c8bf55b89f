#include "importer/importer.h"

#include "common/text.h"

namespace trelvo::importer {

bool has_zip_extension(std::string_view path)
{
    auto extension = file_extension(path);
    if (!extension || extension->size() != 3)
        return false;
    static constexpr std::string_view kZip = "zip";
    for (std::size_t i = 0; i < kZip.size(); ++i) {
        char c = (*extension)[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kZip[i])
            return false;
    }
    return true;
}

Result<AppInfo> import(const std::string&, const std::string& zip_path)
{
    return Error("'" + zip_path + "' is not a .zip file");
}

std::vector<AppInfo> list_apps(const std::string&)
{
    return {};
}

} // namespace trelvo::importer
