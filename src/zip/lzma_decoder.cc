// LZMA (method 14) and XZ (method 95) entries through liblzma. An LZMA entry starts
// with a 4-byte header (version, properties size) and the 5 property bytes; the raw
// stream then ends at the recorded size or at an end marker.
#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zip/stream_decoder.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

// The LZMA entry header is 4 bytes whose last two give the properties size, followed by 5 property
// bytes, so m_header holds 9 bytes.
constexpr std::size_t kLzmaHeaderSize = 4;
constexpr std::size_t kLzmaPropertiesSize = 5;

// Gives the detail text for corrupt_data from a liblzma failure code; any code not listed gets the
// generic text.
std::string_view lzma_reason(lzma_ret status)
{
    switch (status) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_MEMLIMIT_ERROR: return "memory limit reached";
    case LZMA_FORMAT_ERROR: return "not a recognised stream";
    case LZMA_OPTIONS_ERROR: return "unsupported options";
    case LZMA_DATA_ERROR: return "damaged data";
    default: return "decoder error";
    }
}

// Shared by the XZ and LZMA decoders: it owns one lzma_stream, which each subclass initialises in
// its own way, and it turns lzma_code results into a Step.
class LiblzmaDecoder : public StreamDecoder {
public:
    // lzma_end accepts a stream still at LZMA_STREAM_INIT, so a decoder that never started can
    // still be destroyed.
    ~LiblzmaDecoder() override { lzma_end(&m_stream); }

protected:
    Result<Step> decode(
        std::span<const std::uint8_t> input, bool input_done, std::span<std::uint8_t> output, std::string_view codec)
    {
        m_stream.next_in = input.data();
        m_stream.avail_in = input.size();
        m_stream.next_out = output.data();
        m_stream.avail_out = output.size();
        // LZMA_FINISH, sent once the source is drained, tells liblzma that no input follows, so a
        // missing end shows up as an error or as a call that makes no progress.
        lzma_ret status = lzma_code(&m_stream, input_done ? LZMA_FINISH : LZMA_RUN);
        Step step;
        step.consumed = input.size() - m_stream.avail_in;
        step.produced = output.size() - m_stream.avail_out;
        switch (status) {
        case LZMA_OK:
        // LZMA_BUF_ERROR means no progress was possible; it is passed on as a plain step, and
        // StreamDecoder then either fetches more input or reports truncated_data.
        case LZMA_BUF_ERROR: return step;
        case LZMA_STREAM_END: step.ended = true; return step;
        default: return corrupt_data(codec, lzma_reason(status));
        }
    }

    lzma_stream m_stream = LZMA_STREAM_INIT;
};

class XzDecoder final : public LiblzmaDecoder {
protected:
    Result<void> restart(const EntryRecord&) override
    {
        // There is no memory limit, and flags are 0. Without LZMA_CONCATENATED, decoding stops at
        // the end of the first XZ stream.
        lzma_ret status = lzma_stream_decoder(&m_stream, UINT64_MAX, 0);
        if (status != LZMA_OK)
            return corrupt_data("XZ", lzma_reason(status));
        return {};
    }

    Result<Step> step(std::span<const std::uint8_t> input, bool input_done, std::span<std::uint8_t> output) override
    {
        return decode(input, input_done, output, "XZ");
    }
};

class LzmaDecoder final : public LiblzmaDecoder {
protected:
    Result<void> restart(const EntryRecord& record) override
    {
        // Only records the size and forgets earlier header bytes; the raw decoder is set up once
        // all 9 header bytes are in.
        m_uncompressed_size = record.uncompressed_size;
        m_header_size = 0;
        return {};
    }

    Result<Step> step(std::span<const std::uint8_t> input, bool input_done, std::span<std::uint8_t> output) override
    {
        // The header may be split across pieces. If a piece ends with 4 header bytes, this call
        // copies 4 and the next call copies 5 and starts the decoder. Copied bytes count as
        // consumed with no output, so the rest of the piece comes back on the next call.
        if (m_header_size < sizeof m_header) {
            std::size_t count = std::min(input.size(), sizeof m_header - m_header_size);
            if (count > 0)
                std::memcpy(m_header + m_header_size, input.data(), count);
            m_header_size += count;
            if (m_header_size == sizeof m_header)
                TRY(start_raw_decoder());
            return Step { count, 0, false };
        }
        return decode(input, input_done, output, "LZMA");
    }

private:
    Result<void> start_raw_decoder()
    {
        // Bytes 2 and 3 are read little-endian; the version in bytes 0 and 1 is not checked.
        std::size_t properties_size = m_header[2] | m_header[3] << 8;
        if (properties_size != kLzmaPropertiesSize)
            return corrupt_data("LZMA", "unexpected properties size");
        lzma_filter filters[2] {};
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        filters[1].id = LZMA_VLI_UNKNOWN;
        lzma_ret status = lzma_properties_decode(&filters[0], nullptr, m_header + kLzmaHeaderSize, kLzmaPropertiesSize);
        if (status != LZMA_OK)
            return corrupt_data("LZMA", lzma_reason(status));
        auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // No match reaches further back than the entry's own size: a larger
        // dictionary would only take memory.
        options->dict_size = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            options->dict_size, std::max<std::uint64_t>(m_uncompressed_size, LZMA_DICT_SIZE_MIN)));
        // The end is the recorded size, or an end marker met exactly there.
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        // The 64-bit size is split into halves: 5 GiB (0x140000000) gives high 1 and low
        // 0x40000000.
        options->ext_size_low = static_cast<std::uint32_t>(m_uncompressed_size);
        options->ext_size_high = static_cast<std::uint32_t>(m_uncompressed_size >> 32);
        status = lzma_raw_decoder(&m_stream, filters);
        // lzma_properties_decode allocated the options with the default allocator. liblzma copies
        // them while initialising, so they are released whether lzma_raw_decoder succeeded or not.
        std::free(options);
        if (status != LZMA_OK)
            return corrupt_data("LZMA", lzma_reason(status));
        return {};
    }

    std::uint8_t m_header[kLzmaHeaderSize + kLzmaPropertiesSize] {};
    std::size_t m_header_size { 0 };
    std::uint64_t m_uncompressed_size { 0 };
};

} // namespace

std::unique_ptr<Decoder> make_lzma_decoder()
{
    return std::make_unique<LzmaDecoder>();
}

std::unique_ptr<Decoder> make_xz_decoder()
{
    return std::make_unique<XzDecoder>();
}

} // namespace trelvo::zip
