/*
 * Runs a library decoder against a CompressedSource one output piece at a time. next keeps the
 * unconsumed rest of the last source piece in m_input and calls step with the free part of a
 * kPieceSize buffer. It stops when the buffer is full or step reports the end. start clears this
 * kept state before restart, so it must come before each entry.
 */
#include "zip/stream_decoder.h"

#include <string>

#include "zip/zip_error.h"

namespace trelvo::zip {

StreamDecoder::StreamDecoder()
    : m_output(new std::uint8_t[kPieceSize])
{
}

Result<void> StreamDecoder::start(const EntryRecord& record)
{
    m_input = {};
    m_input_done = false;
    m_ended = false;
    return restart(record);
}

Result<std::span<const std::uint8_t>> StreamDecoder::next(CompressedSource& source)
{
    std::size_t produced = 0;
    while (produced < kPieceSize && !m_ended) {
        if (m_input.empty() && !m_input_done) {
            auto piece = source.next();
            if (!piece)
                return piece.error();
            m_input = *piece;
            // An empty source piece means every byte was handed out; from then on step is told
            // that no input follows.
            m_input_done = m_input.empty();
        }
        auto result
            = step(m_input, m_input_done, std::span<std::uint8_t>(m_output.get() + produced, kPieceSize - produced));
        if (!result)
            return result.error();
        m_input = m_input.subspan(result->consumed);
        produced += result->produced;
        m_ended = result->ended;
        if (result->consumed == 0 && result->produced == 0 && !result->ended) {
            // Without progress the library wants input that is not there.
            if (m_input_done || !m_input.empty())
                return truncated_data();
        }
    }
    return std::span<const std::uint8_t>(m_output.get(), produced);
}

Error corrupt_data(std::string_view codec, std::string_view detail)
{
    return invalid_archive(std::string(codec) + " data is corrupt: " + std::string(detail));
}

Error truncated_data()
{
    return invalid_archive("compressed data ends too early");
}

} // namespace trelvo::zip
