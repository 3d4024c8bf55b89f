// Deflate entries through zlib's raw inflate, one z_stream reset entry after entry.
#include <zlib.h>

#include <climits>

#include "zip/stream_decoder.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

class InflateDecoder final : public StreamDecoder {
public:
    ~InflateDecoder() override
    {
        if (m_initialised)
            inflateEnd(&m_stream);
    }

protected:
    Result<void> restart(const EntryRecord&) override
    {
        int status = m_initialised ? inflateReset(&m_stream) : inflateInit2(&m_stream, -MAX_WBITS);
        if (status != Z_OK)
            return invalid_archive("cannot start the Deflate decoder");
        m_initialised = true;
        return {};
    }

    Result<Step> step(std::span<const std::uint8_t> input, bool, std::span<std::uint8_t> output) override
    {
        m_stream.next_in = const_cast<Bytef*>(input.data());
        m_stream.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT_MAX));
        m_stream.next_out = output.data();
        m_stream.avail_out = static_cast<uInt>(std::min<std::size_t>(output.size(), UINT_MAX));
        int status = inflate(&m_stream, Z_NO_FLUSH);
        Step step;
        step.consumed = static_cast<std::size_t>(m_stream.next_in - input.data());
        step.produced = static_cast<std::size_t>(m_stream.next_out - output.data());
        switch (status) {
        case Z_OK:
        case Z_BUF_ERROR:
            return step;
        case Z_STREAM_END:
            step.ended = true;
            return step;
        default:
            return corrupt_data("Deflate", m_stream.msg ? m_stream.msg : "unknown error");
        }
    }

private:
    z_stream m_stream {};
    bool m_initialised { false };
};

} // namespace

std::unique_ptr<Decoder> make_inflate_decoder()
{
    return std::make_unique<InflateDecoder>();
}

} // namespace trelvo::zip
