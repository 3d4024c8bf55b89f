// Deflate entries. A small entry (its data and its content each at most one piece)
// is decoded whole by libdeflate, several times faster than a stream; every other
// entry, and any small one libdeflate refuses, streams through zlib's raw inflate,
// whose texts then describe the damage.
#include <libdeflate.h>
#include <zlib.h>

#include <climits>
#include <cstring>

#include "zip/stream_decoder.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

class ZlibInflater final : public StreamDecoder {
public:
    ~ZlibInflater() override
    {
        if (m_initialised)
            inflateEnd(&m_stream);
    }

protected:
    Result<void> restart(const EntryRecord&) override
    {
        // The first entry initialises zlib for raw Deflate with a 32 KiB window; later entries
        // only reset the same state, so it is allocated once per decoder.
        int status = m_initialised ? inflateReset(&m_stream) : inflateInit2(&m_stream, -MAX_WBITS);
        if (status != Z_OK)
            return invalid_archive("cannot start the Deflate decoder");
        m_initialised = true;
        return {};
    }

    Result<Step> step(std::span<const std::uint8_t> input, bool, std::span<std::uint8_t> output) override
    {
        m_stream.next_in = const_cast<Bytef*>(input.data());
        // zlib counts in uInt, so a span longer than UINT_MAX is offered only in part; the
        // remainder shows up as unconsumed in `step.consumed`.
        m_stream.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT_MAX));
        m_stream.next_out = output.data();
        m_stream.avail_out = static_cast<uInt>(std::min<std::size_t>(output.size(), UINT_MAX));
        int status = inflate(&m_stream, Z_NO_FLUSH);
        Step step;
        // Both counts come from how far zlib moved its pointers, which tells the caller how much
        // of each span was used even when the call fails.
        step.consumed = static_cast<std::size_t>(m_stream.next_in - input.data());
        step.produced = static_cast<std::size_t>(m_stream.next_out - output.data());
        switch (status) {
        case Z_OK:
        // Z_BUF_ERROR only means no progress with these buffers, such as needing more input, so it
        // is an ordinary step and not damage.
        case Z_BUF_ERROR: return step;
        case Z_STREAM_END: step.ended = true; return step;
        default: return corrupt_data("Deflate", m_stream.msg ? m_stream.msg : "unknown error");
        }
    }

private:
    z_stream m_stream {};
    bool m_initialised { false };
};

class DeflateDecoder final : public Decoder {
public:
    static constexpr std::size_t kWholeLimit = 256 * 1024;

    DeflateDecoder()
        : m_whole(libdeflate_alloc_decompressor())
        , m_input(new std::uint8_t[kWholeLimit])
        , m_output(new std::uint8_t[kWholeLimit])
    {
    }
    ~DeflateDecoder() override { libdeflate_free_decompressor(m_whole); }

    Result<void> start(const EntryRecord& record) override
    {
        m_record = &record;
        // Whole mode needs a libdeflate decompressor and both recorded sizes within 256 KiB; an
        // entry whose uncompressed size is recorded as 300000 bytes streams instead.
        m_whole_mode = m_whole && record.uncompressed_size <= kWholeLimit && record.compressed_size <= kWholeLimit;
        m_done = false;
        // Whole mode decodes in one call during `next`, so only the streaming path has a decoder
        // to start here.
        return m_whole_mode ? Result<void>() : m_stream.start(record);
    }

    Result<std::span<const std::uint8_t>> next(CompressedSource& source) override
    {
        if (!m_whole_mode)
            return m_stream.next(source);
        // The single whole piece has been handed out; the empty span marks the end.
        if (m_done)
            return std::span<const std::uint8_t>();
        auto input = gather(source);
        if (!input)
            return input.error();
        std::size_t produced = 0;
        // The output can be at most 256 KiB; a stream that decodes to more, or is damaged, fails
        // here and takes the fallback below.
        if (libdeflate_deflate_decompress_ex(
                m_whole, input->data(), input->size(), m_output.get(), kWholeLimit, nullptr, &produced)
            == LIBDEFLATE_SUCCESS) {
            m_done = true;
            return std::span<const std::uint8_t>(m_output.get(), produced);
        }
        // Fallback: rewind the source and stream the same bytes through zlib, whose message then
        // describes the failure.
        m_whole_mode = false;
        source.rewind();
        TRY(m_stream.start(*m_record));
        return m_stream.next(source);
    }

private:
    // All of the entry's compressed bytes, in one span.
    Result<std::span<const std::uint8_t>> gather(CompressedSource& source)
    {
        std::size_t size = 0;
        for (;;) {
            auto piece = source.next();
            if (!piece)
                return piece.error();
            if (piece->empty())
                return std::span<const std::uint8_t>(m_input.get(), size);
            // When the first piece already holds the whole entry, it is returned without copying.
            if (size == 0 && piece->size() == source.size())
                return *piece;
            std::memcpy(m_input.get() + size, piece->data(), piece->size());
            size += piece->size();
        }
    }

    ZlibInflater m_stream;
    libdeflate_decompressor* m_whole;
    std::unique_ptr<std::uint8_t[]> m_input;
    std::unique_ptr<std::uint8_t[]> m_output;
    // Kept for the fallback, which restarts zlib with this record after `start` has returned, so
    // the record must outlive the decoding.
    const EntryRecord* m_record { nullptr };
    bool m_whole_mode { false };
    bool m_done { false };
};

} // namespace

std::unique_ptr<Decoder> make_inflate_decoder()
{
    return std::make_unique<DeflateDecoder>();
}

} // namespace trelvo::zip
