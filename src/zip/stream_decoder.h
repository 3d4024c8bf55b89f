// The shared loop of the decoders that wrap a compression library: feed it the
// source's pieces, collect its output into a fixed buffer, notice a stream that ends
// too early. Each library supplies one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "zip/decoder.h"

namespace trelvo::zip {

// What one call of a library consumed and produced.
struct Step {
    std::size_t consumed { 0 };
    std::size_t produced { 0 };
    bool ended { false };
};

class StreamDecoder : public Decoder {
public:
    static constexpr std::size_t kPieceSize = 256 * 1024;

    StreamDecoder();
    Result<void> start(const EntryRecord& record) final;
    Result<std::span<const std::uint8_t>> next(CompressedSource& source) final;

protected:
    virtual Result<void> restart(const EntryRecord& record) = 0;
    // Decodes from `input` into `output`; `input_done` says no input follows.
    virtual Result<Step> step(std::span<const std::uint8_t> input, bool input_done, std::span<std::uint8_t> output) = 0;

private:
    std::unique_ptr<std::uint8_t[]> m_output;
    std::span<const std::uint8_t> m_input;
    bool m_input_done { false };
    bool m_ended { false };
};

// "invalid Zip archive: <codec> data is corrupt: <detail>"
Error corrupt_data(std::string_view codec, std::string_view detail);
Error truncated_data();

std::unique_ptr<Decoder> make_stored_decoder();
std::unique_ptr<Decoder> make_inflate_decoder();
std::unique_ptr<Decoder> make_deflate64_decoder();
std::unique_ptr<Decoder> make_bzip2_decoder();
std::unique_ptr<Decoder> make_lzma_decoder();
std::unique_ptr<Decoder> make_xz_decoder();
std::unique_ptr<Decoder> make_zstd_decoder();

} // namespace trelvo::zip
