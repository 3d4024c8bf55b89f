/*
 * Turns a request path of the asset scheme into a response from the embedded asset table.
 * percent_decode_path decodes the path, and the table is searched by that exact key.
 * brotli_decompress inflates the stored entry, and media_type_entry maps the path's extension to a
 * media type. kMediaTypes serves both media_type_for and load_asset, and its text flag decides
 * whether the Content-Type carries a UTF-8 charset. A missing key is no error but an empty
 * optional; only a decoder failure is an error.
 */
#include "shell/asset_response.h"

#include <brotli/decode.h>

#include <memory>

#include "common/text.h"

namespace trelvo::shell {

namespace {

struct MediaType {
    std::string_view extension;
    std::string_view type;
    bool text;
};

constexpr MediaType kMediaTypes[] = {
    { "html", "text/html", true },
    { "js", "text/javascript", true },
    { "css", "text/css", true },
    { "json", "application/json", true },
    { "svg", "image/svg+xml", true },
    { "png", "image/png", false },
    { "ico", "image/x-icon", false },
    { "ttf", "font/ttf", false },
    { "otf", "font/otf", false },
    { "woff", "font/woff", false },
    { "woff2", "font/woff2", false },
};

// Value of one hex digit in either case, or -1, which percent_decode_path takes to mean the escape
// is not one.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The row whose extension equals the path's, or null when the path has no extension or one the
// table does not list.
const MediaType* media_type_entry(std::string_view path)
{
    std::optional<std::string_view> extension = file_extension(path);
    if (!extension)
        return nullptr;
    for (const MediaType& entry : kMediaTypes) {
        if (entry.extension == *extension)
            return &entry;
    }
    return nullptr;
}

} // namespace

std::string percent_decode_path(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        // An escape needs both following characters inside the text, and both must be hex. So
        // "/100%" and a trailing "%4" stay literal, while "%2f" becomes "/".
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            // Skips the two digits just used; the loop's own increment then passes the "%", three
            // characters in all.
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

std::string_view media_type_for(std::string_view path)
{
    const MediaType* entry = media_type_entry(path);
    return entry ? entry->type : "application/octet-stream";
}

Result<std::string> brotli_decompress(std::span<const uint8_t> compressed)
{
    // The unique_ptr holds BrotliDecoderDestroyInstance as its deleter, so the decoder is freed on
    // every return below.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
    if (!decoder)
        return Error("cannot create a Brotli decoder");
    std::string out;
    size_t available_in = compressed.size();
    const uint8_t* next_in = compressed.data();
    while (true) {
        // A 64 KiB stack buffer per round. Whatever the decoder wrote into it is appended before
        // the status is checked, so the output of the final round is kept.
        uint8_t chunk[64 * 1024];
        size_t available_out = sizeof chunk;
        uint8_t* next_out = chunk;
        BrotliDecoderResult status
            = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
        if (status == BROTLI_DECODER_RESULT_SUCCESS)
            return out;
        if (status == BROTLI_DECODER_RESULT_ERROR)
            return Error(std::string("damaged Brotli data: ")
                + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
        // NEEDS_MORE_INPUT means all of `compressed` was consumed before the stream ended. The
        // only other status, more output wanted, goes round the loop for another chunk.
        if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return Error("damaged Brotli data: it ends too early");
    }
}

Result<std::optional<AssetResponse>> load_asset(const context::AssetTable& table, std::string_view request_path)
{
    std::string path = percent_decode_path(request_path);
    const context::AssetEntry* entry = table.find(path);
    if (!entry)
        return std::optional<AssetResponse>();
    auto body = brotli_decompress(entry->brotli);
    if (!body)
        return Error(path + ": " + body.error_text());
    const MediaType* type = media_type_entry(path);
    AssetResponse response;
    response.body = std::move(*body);
    // Same fallback as media_type_for. media_type views a constexpr table row or a literal, so it
    // stays valid after the response is moved.
    response.media_type = type ? type->type : "application/octet-stream";
    // Only text types get a charset: index.html gives "text/html; charset=utf-8", while a .ttf
    // gives just "font/ttf".
    response.content_type = std::string(response.media_type) + (type && type->text ? "; charset=utf-8" : "");
    return std::optional<AssetResponse>(std::move(response));
}

} // namespace trelvo::shell
