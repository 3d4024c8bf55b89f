// Stored entries: the source's pieces are the content.
#include "zip/stream_decoder.h"

namespace trelvo::zip {

namespace {

class StoredDecoder final : public Decoder {
public:
    Result<void> start(const EntryRecord&) override { return {}; }
    Result<std::span<const std::uint8_t>> next(CompressedSource& source) override { return source.next(); }
};

} // namespace

std::unique_ptr<Decoder> make_stored_decoder()
{
    return std::make_unique<StoredDecoder>();
}

} // namespace trelvo::zip
