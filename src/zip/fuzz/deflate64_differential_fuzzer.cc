// Our Deflate64 inflater against zlib's raw inflate, where Deflate and Deflate64 mean
// the same: a stream that uses neither length code 285 (258 in Deflate, 3 plus 16
// extra bits in Deflate64) nor distance codes 30 and 31. Both must then succeed or
// fail together, and read the same bytes. A disagreement aborts.
//
// Input: one byte that picks the mode, two that place the end of the first input
// piece, then the mode's parameters and data.
// - Compressed mode: zlib deflates content made from the data, with the level,
//   strategy, window, memory level and flushes the input picks. Content without a
//   258-byte repeat within 32 KiB cannot be coded with length code 285.
// - Raw mode: the data is the stream. A 258-byte match leaves a 258-byte repeat in
//   zlib's output; with none there, zlib read no code 285, so a success must be ours
//   too, byte for byte, and so must a failure that no distance could have caused.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.h"
#include "zip/central_directory.h"
#include "zip/source.h"
#include "zip/stream_decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Outputs larger than this are not compared; it keeps one input quick.
constexpr std::size_t kOutputLimit = 2 << 20;
constexpr std::size_t kMatchLimit = 258;
constexpr std::size_t kDeflateWindow = 32768;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at { 0 };

    unsigned byte() { return at < size ? data[at++] : 0; }
    Bytes rest() const { return Bytes(data + at, data + size); }
};

struct Outcome {
    bool ok { false };
    bool too_long { false };
    Bytes out;
    std::string error;
};

// zlib's raw inflate of the whole stream.
Outcome zlib_inflate(const Bytes& stream)
{
    Outcome outcome;
    z_stream z {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        std::abort();
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    std::uint8_t buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        outcome.out.insert(outcome.out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (outcome.out.size() > kOutputLimit) {
            outcome.too_long = true;
            break;
        }
        if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            status = Z_BUF_ERROR; // needs input that is not there
    }
    outcome.ok = status == Z_STREAM_END;
    if (!outcome.ok)
        outcome.error = status == Z_DATA_ERROR && z.msg ? z.msg : "truncated";
    inflateEnd(&z);
    return outcome;
}

// Our inflater, the stream's first `first_piece` bytes handed out as one piece.
Outcome our_inflate(const Bytes& stream, std::size_t first_piece)
{
    Outcome outcome;
    trelvo::Fd file(::memfd_create("deflate64-fuzz", MFD_CLOEXEC));
    if (!file || ::write(file.get(), stream.data(), stream.size()) != static_cast<ssize_t>(stream.size()))
        std::abort();
    trelvo::zip::CompressedSource source;
    first_piece = std::min({ first_piece, stream.size(), trelvo::zip::CompressedSource::kPieceSize });
    if (first_piece > 0)
        std::memcpy(source.buffer(), stream.data(), first_piece);
    source.start(file.get(), 0, stream.size(), 0, first_piece);
    auto decoder = trelvo::zip::make_deflate64_decoder();
    trelvo::zip::EntryRecord record;
    if (!decoder->start(record))
        std::abort();
    for (;;) {
        auto piece = decoder->next(source);
        if (!piece) {
            outcome.error = piece.error_text();
            return outcome;
        }
        if (piece->empty())
            break;
        if (piece->size() > trelvo::zip::StreamDecoder::kPieceSize)
            std::abort(); // pieces are bounded
        outcome.out.insert(outcome.out.end(), piece->begin(), piece->end());
        if (outcome.out.size() > kOutputLimit) {
            outcome.too_long = true;
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}

// True when some 258 bytes repeat bytes at most 32 KiB before them (or, for a hash
// collision, when that cannot be ruled out).
bool has_long_repeat(const Bytes& data)
{
    if (data.size() <= kMatchLimit)
        return false;
    // Two polynomial hashes of each window, modulo two primes, make one 64-bit key.
    constexpr std::uint64_t kModulus[2] = { 1000000007, 998244353 };
    constexpr std::uint64_t kBase[2] = { 1000003, 911382323 };
    std::uint64_t top[2] = { 1, 1 }; // kBase^(kMatchLimit - 1)
    for (int h = 0; h < 2; ++h) {
        for (std::size_t i = 1; i < kMatchLimit; ++i)
            top[h] = top[h] * kBase[h] % kModulus[h];
    }

    std::size_t capacity = 1;
    while (capacity < 2 * data.size())
        capacity <<= 1;
    std::vector<std::uint64_t> keys(capacity);
    std::vector<std::uint32_t> positions(capacity, UINT32_MAX);

    std::uint64_t hashes[2] = { 0, 0 };
    for (std::size_t i = 0; i < data.size(); ++i) {
        for (int h = 0; h < 2; ++h) {
            if (i >= kMatchLimit)
                hashes[h] = (hashes[h] + kModulus[h] - data[i - kMatchLimit] * top[h] % kModulus[h]) % kModulus[h];
            hashes[h] = (hashes[h] * kBase[h] + data[i]) % kModulus[h];
        }
        if (i + 1 < kMatchLimit)
            continue;
        std::uint64_t hash = hashes[0] << 32 | hashes[1];
        std::size_t start = i + 1 - kMatchLimit;
        std::size_t slot = static_cast<std::size_t>(hash * 0x9E3779B97F4A7C15u) & (capacity - 1);
        while (positions[slot] != UINT32_MAX && keys[slot] != hash)
            slot = (slot + 1) & (capacity - 1);
        if (positions[slot] != UINT32_MAX) {
            std::size_t earlier = positions[slot];
            if (std::memcmp(&data[earlier], &data[start], kMatchLimit) != 0)
                return true; // a collision: assume the worst
            if (start - earlier <= kDeflateWindow)
                return true;
        }
        keys[slot] = hash;
        positions[slot] = static_cast<std::uint32_t>(start);
    }
    return false;
}

[[noreturn]] void disagree(const char* what, const Outcome& zlib, const Outcome& ours)
{
    std::fprintf(stderr, "Deflate64 and zlib disagree: %s\n  zlib: %s, %zu bytes (%s)\n  ours: %s, %zu bytes (%s)\n",
        what, zlib.ok ? "ok" : "failed", zlib.out.size(), zlib.error.c_str(), ours.ok ? "ok" : "failed",
        ours.out.size(), ours.error.c_str());
    std::abort();
}

// Content of `size` bytes drawn from `data`, a byte or a short run at a time, at
// places a generator picks: the data's statistics without its long repeats.
Bytes spread(const Bytes& data, std::size_t size, std::uint32_t seed)
{
    Bytes out;
    out.reserve(size);
    std::uint32_t state = seed | 1;
    while (out.size() < size) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        std::size_t from = state % data.size();
        std::size_t run = 1 + (state >> 24) % 16;
        for (std::size_t i = 0; i < run && out.size() < size; ++i)
            out.push_back(data[(from + i) % data.size()]);
    }
    return out;
}

void compare_compressed(Reader& input, std::size_t first_piece)
{
    int level = static_cast<int>(input.byte() % 10);
    static constexpr int kStrategies[] = { Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED };
    int strategy = kStrategies[input.byte() % 5];
    int window_bits = 9 + static_cast<int>(input.byte() % 7);
    int memory_level = 1 + static_cast<int>(input.byte() % 9);
    unsigned flushes = input.byte();
    unsigned spread_size = input.byte();
    std::uint32_t seed = input.byte() << 8 | input.byte();
    Bytes content = input.rest();
    if (spread_size != 0 && !content.empty())
        content = spread(content, spread_size * 2048, seed);
    if (has_long_repeat(content))
        return; // zlib may write length code 285

    z_stream z {};
    if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, memory_level, strategy) != Z_OK)
        std::abort();
    constexpr int kMostFlushes = 64;
    Bytes stream(deflateBound(&z, content.size()) + 16 * (kMostFlushes + 1));
    z.next_out = stream.data();
    z.avail_out = static_cast<uInt>(stream.size());
    // Pieces of the content end with the flush the generator picks; some change the
    // level and strategy first.
    static constexpr int kFlushes[] = { Z_NO_FLUSH, Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FULL_FLUSH, Z_PARTIAL_FLUSH, Z_BLOCK };
    std::uint32_t state = seed * 2654435761u + flushes + 1;
    std::size_t at = 0;
    for (int flush = 0; flush < kMostFlushes && at < content.size() && flushes != 0; ++flush) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        std::size_t length = std::min<std::size_t>(content.size() - at, 1 + state % (content.size() / 4 + 1));
        if ((state >> 8) % 8 == 0) {
            if (deflateParams(&z, static_cast<int>((state >> 12) % 10), kStrategies[(state >> 16) % 5]) != Z_OK)
                std::abort();
        }
        z.next_in = content.data() + at;
        z.avail_in = static_cast<uInt>(length);
        if (deflate(&z, kFlushes[(state >> 20) % 6]) == Z_STREAM_ERROR)
            std::abort();
        at += length - z.avail_in;
    }
    z.next_in = content.data() + at;
    z.avail_in = static_cast<uInt>(content.size() - at);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        std::abort();
    stream.resize(z.total_out);
    deflateEnd(&z);

    Outcome zlib = zlib_inflate(stream);
    if (!zlib.ok || zlib.out != content)
        std::abort(); // zlib does not read its own stream back
    Outcome ours = our_inflate(stream, first_piece);
    if (!ours.ok || ours.out != content)
        disagree("zlib's own stream", zlib, ours);
}

// zlib's failures that no distance and no length code 285 can cause once the
// output so far holds no 258-byte repeat.
bool is_structural(const std::string& error)
{
    static constexpr const char* kStructural[] = { "invalid block type", "invalid stored block lengths",
        "invalid code lengths set", "invalid bit length repeat", "invalid code -- missing end-of-block",
        "invalid literal/lengths set", "invalid distances set", "invalid literal/length code" };
    for (const char* text : kStructural) {
        if (error == text)
            return true;
    }
    return false;
}

void compare_raw(Reader& input, std::size_t first_piece)
{
    Bytes stream = input.rest();
    Outcome zlib = zlib_inflate(stream);
    Outcome ours = our_inflate(stream, first_piece);
    if (zlib.too_long || ours.too_long || has_long_repeat(zlib.out))
        return;
    if (zlib.ok) {
        if (!ours.ok || ours.out != zlib.out)
            disagree("a Deflate stream zlib reads", zlib, ours);
    } else if (is_structural(zlib.error) && ours.ok) {
        disagree("a stream zlib refuses", zlib, ours);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader input { data, size };
    unsigned mode = input.byte();
    std::size_t first_piece = input.byte() << 8 | input.byte();
    if (mode % 2 == 0)
        compare_compressed(input, first_piece);
    else
        compare_raw(input, first_piece);
    return 0;
}
