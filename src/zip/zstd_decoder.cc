// Zstandard entries through libzstd, one context reset entry after entry. Frames may
// follow one another; the stream ends with the input after a complete frame.
#include <zstd.h>

#include "zip/stream_decoder.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

class ZstdDecoder final : public StreamDecoder {
public:
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_context); }

protected:
    Result<void> restart(const EntryRecord&) override
    {
        if (!m_context)
            m_context = ZSTD_createDCtx();
        if (!m_context)
            return invalid_archive("cannot start the Zstandard decoder");
        ZSTD_DCtx_reset(m_context, ZSTD_reset_session_only);
        m_frame_complete = false;
        return {};
    }

    Result<Step> step(std::span<const std::uint8_t> input, bool input_done, std::span<std::uint8_t> output) override
    {
        ZSTD_inBuffer in { input.data(), input.size(), 0 };
        ZSTD_outBuffer out { output.data(), output.size(), 0 };
        std::size_t hint = ZSTD_decompressStream(m_context, &out, &in);
        if (ZSTD_isError(hint))
            return corrupt_data("Zstandard", ZSTD_getErrorName(hint));
        // After a complete frame the context waits for the next one's header.
        if (hint == 0)
            m_frame_complete = true;
        else if (in.pos > 0)
            m_frame_complete = false;
        Step step { in.pos, out.pos, false };
        step.ended = input_done && in.pos == in.size && m_frame_complete;
        return step;
    }

private:
    ZSTD_DCtx* m_context { nullptr };
    bool m_frame_complete { false };
};

} // namespace

std::unique_ptr<Decoder> make_zstd_decoder()
{
    return std::make_unique<ZstdDecoder>();
}

} // namespace trelvo::zip
