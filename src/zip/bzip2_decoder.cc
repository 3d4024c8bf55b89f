// bzip2 entries through libbz2.
#include <bzlib.h>

#include <climits>

#include "zip/stream_decoder.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

// Plugs libbz2 into StreamDecoder. restart frees any earlier stream and starts a new one, and step
// runs one BZ2_bzDecompress call.
class Bzip2Decoder final : public StreamDecoder {
public:
    // Frees the libbz2 stream if one is still live when the decoder is destroyed.
    ~Bzip2Decoder() override { finish(); }

protected:
    Result<void> restart(const EntryRecord&) override
    {
        finish();
        // 0 verbosity and 0 for small-memory mode, so libbz2 uses its faster, larger-memory
        // decompressor.
        if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
            return invalid_archive("cannot start the bzip2 decoder");
        m_initialised = true;
        return {};
    }

    Result<Step> step(std::span<const std::uint8_t> input, bool, std::span<std::uint8_t> output) override
    {
        m_stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
        // avail_in and avail_out are unsigned ints. Larger spans are clamped, and the unused rest
        // is left for a later call through `consumed`.
        m_stream.avail_in = static_cast<unsigned>(std::min<std::size_t>(input.size(), UINT_MAX));
        m_stream.next_out = reinterpret_cast<char*>(output.data());
        m_stream.avail_out = static_cast<unsigned>(std::min<std::size_t>(output.size(), UINT_MAX));
        int status = BZ2_bzDecompress(&m_stream);
        Step step;
        // Consumed and produced counts come from how far libbz2 advanced next_in and next_out.
        step.consumed
            = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(m_stream.next_in) - input.data());
        step.produced = static_cast<std::size_t>(reinterpret_cast<std::uint8_t*>(m_stream.next_out) - output.data());
        // Only BZ_OK and BZ_STREAM_END keep going. A wrong magic and running out of memory get
        // their own messages; every other status reads as a damaged block.
        switch (status) {
        case BZ_OK: return step;
        case BZ_STREAM_END: step.ended = true; return step;
        case BZ_DATA_ERROR_MAGIC: return corrupt_data("bzip2", "not a bzip2 stream");
        case BZ_MEM_ERROR: return corrupt_data("bzip2", "out of memory");
        default: return corrupt_data("bzip2", "damaged block");
        }
    }

private:
    void finish()
    {
        // BZ2_bzDecompressEnd runs only for an initialised stream, and the reset struct lets
        // restart initialise again.
        if (m_initialised)
            BZ2_bzDecompressEnd(&m_stream);
        m_initialised = false;
        m_stream = {};
    }

    bz_stream m_stream {};
    bool m_initialised { false };
};

} // namespace

std::unique_ptr<Decoder> make_bzip2_decoder()
{
    return std::make_unique<Bzip2Decoder>();
}

} // namespace trelvo::zip
