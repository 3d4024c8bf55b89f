// Answers a request of the asset scheme from the embedded table: the request path
// percent-decoded, looked up by exact key, the Brotli entry decompressed per request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "context/asset_table.h"

namespace trelvo::shell {

// The scheme the shell serves the embedded assets under: "trelvo://localhost/index.html".
inline constexpr std::string_view kAssetScheme = "trelvo";
inline constexpr std::string_view kAssetOrigin = "trelvo://localhost";

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode_path(std::string_view path);

struct AssetResponse {
    std::string body;
    // The media type ("text/html") and the full Content-Type header value.
    std::string_view media_type;
    std::string content_type;
};

// The asset under the decoded `request_path`, or nullopt when the table has no such key
// (the caller answers 404). A damaged entry is an error.
Result<std::optional<AssetResponse>> load_asset(const context::AssetTable& table, std::string_view request_path);

// The media type for a file name by its extension ("application/octet-stream" if unknown).
std::string_view media_type_for(std::string_view path);

Result<std::string> brotli_decompress(std::span<const uint8_t> compressed);

} // namespace trelvo::shell
