/*
 * Maps a compression method number to a factory by a linear search of a fixed table. An unknown
 * method gets null, and each call builds a fresh decoder.
 */
#include "zip/decoder.h"

#include "zip/stream_decoder.h"

namespace trelvo::zip {

namespace {

// One table row: a method number and the function that builds its decoder.
struct MethodDecoder {
    std::uint16_t method;
    std::unique_ptr<Decoder> (*make)();
};

constexpr MethodDecoder kDecoders[] = {
    { method::kStored, make_stored_decoder },
    { method::kDeflate, make_inflate_decoder },
    { method::kDeflate64, make_deflate64_decoder },
    { method::kBzip2, make_bzip2_decoder },
    { method::kLzma, make_lzma_decoder },
    { method::kZstandard, make_zstd_decoder },
    { method::kXz, make_xz_decoder },
};

} // namespace

std::unique_ptr<Decoder> make_decoder(std::uint16_t method)
{
    for (const auto& decoder : kDecoders) {
        if (decoder.method == method)
            return decoder.make();
    }
    return nullptr;
}

} // namespace trelvo::zip
