// Our Deflate64 inflater against zlib's raw inflate, where Deflate and Deflate64 mean
// the same: a stream that uses neither length code 285 (258 in Deflate, 3 plus 16
// extra bits in Deflate64) nor distance codes 30 and 31. Both must then succeed or
// fail together, and read the same bytes. A disagreement aborts.
//
// Input: one byte that picks the mode, two that place the end of the first input
// piece, then the mode's parameters and data.
// - Compressed mode: zlib deflates content made from the data, with the level,
//   strategy, window, memory level and flushes the input picks. Marks in the content
//   keep 258 bytes from repeating within 32 KiB, so no length code 285 is written.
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

// The checker's own loops run over every byte of large outputs; tracing them would
// slow each input many times over and guide the fuzzer nowhere.
#if defined(__clang__)
#define NOT_TRACED __attribute__((no_sanitize("coverage", "address")))
#else
#define NOT_TRACED
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// Outputs larger than this are not compared; it keeps one input quick.
constexpr std::size_t kOutputLimit = 512 << 10;
constexpr std::size_t kMatchLimit = 258;
constexpr std::size_t kDeflateWindow = 32768;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at { 0 };

    unsigned byte() { return at < size ? data[at++] : 0; }
    Bytes rest() const { return Bytes(data + at, data + size); }
};

// One inflater's result. The two results live as long as the process, so that their
// buffers are not made anew for every input.
struct Outcome {
    bool ok { false };
    bool too_long { false };
    Bytes out;
    std::string error;

    void clear()
    {
        ok = too_long = false;
        out.clear();
        error.clear();
    }
};

// zlib's memory for one input: a bump allocator over a buffer that lives as long as the
// process, emptied before each stream. zlib's state is a few hundred KiB, which the
// sanitizer's allocator would map and unmap for every input.
struct ZlibArena {
    static constexpr std::size_t kSize = 2 << 20;
    alignas(64) std::uint8_t bytes[kSize];
    std::size_t used { 0 };

    static voidpf allocate(voidpf opaque, uInt items, uInt size)
    {
        auto* arena = static_cast<ZlibArena*>(opaque);
        std::size_t length = (static_cast<std::size_t>(items) * size + 63) & ~std::size_t { 63 };
        if (arena->kSize - arena->used < length)
            std::abort();
        void* at = arena->bytes + arena->used;
        arena->used += length;
        return at;
    }
    static void release(voidpf, voidpf) { }
    void prepare(z_stream& z)
    {
        used = 0;
        z.zalloc = allocate;
        z.zfree = release;
        z.opaque = this;
    }
};

ZlibArena& zlib_arena()
{
    static auto* arena = new ZlibArena;
    return *arena;
}

// zlib's raw inflate of the whole stream.
void zlib_inflate(const Bytes& stream, Outcome& outcome)
{
    outcome.clear();
    z_stream z {};
    zlib_arena().prepare(z);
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
}

// Our inflater, the stream's first `first_piece` bytes handed out as one piece. The
// decoder, like the reader's, is reused stream after stream.
void our_inflate(const Bytes& stream, std::size_t first_piece, Outcome& outcome)
{
    static trelvo::Fd file(::memfd_create("deflate64-fuzz", MFD_CLOEXEC));
    static trelvo::zip::CompressedSource source;
    static auto decoder = trelvo::zip::make_deflate64_decoder();
    outcome.clear();
    if (!file || ::ftruncate(file.get(), 0) != 0
        || ::pwrite(file.get(), stream.data(), stream.size(), 0) != static_cast<ssize_t>(stream.size()))
        std::abort();
    first_piece = std::min({ first_piece, stream.size(), trelvo::zip::CompressedSource::kPieceSize });
    if (first_piece > 0)
        std::memcpy(source.buffer(), stream.data(), first_piece);
    source.start(file.get(), 0, stream.size(), 0, first_piece);
    trelvo::zip::EntryRecord record;
    if (!decoder->start(record))
        std::abort();
    for (;;) {
        auto piece = decoder->next(source);
        if (!piece) {
            outcome.error = piece.error_text();
            return;
        }
        if (piece->empty())
            break;
        if (piece->size() > trelvo::zip::StreamDecoder::kPieceSize)
            std::abort(); // pieces are bounded
        outcome.out.insert(outcome.out.end(), piece->begin(), piece->end());
        if (outcome.out.size() > kOutputLimit) {
            outcome.too_long = true;
            return;
        }
    }
    outcome.ok = true;
}

// True when some 258 bytes repeat bytes at most 32 KiB before them, or when a hash
// collision keeps that from being ruled out. Windows are chained by hash bucket as
// zlib chains its matches, over the last 32 KiB only.
NOT_TRACED bool has_long_repeat(const Bytes& data)
{
    if (data.size() < kMatchLimit)
        return false;
    // A polynomial hash of each window modulo 2^64, rolled one byte at a time.
    constexpr std::uint64_t kBase = 0x100000001B3u;
    std::uint64_t top = 1; // kBase^(kMatchLimit - 1)
    for (std::size_t i = 1; i < kMatchLimit; ++i)
        top *= kBase;

    constexpr std::size_t kBuckets = 1 << 13;
    constexpr std::uint32_t kNone = UINT32_MAX;
    static std::uint32_t head[kBuckets];
    static std::uint32_t previous[kDeflateWindow]; // by position modulo the window
    static std::uint64_t hashes[kDeflateWindow];
    for (auto& first : head)
        first = kNone;

    const std::uint8_t* bytes = data.data();
    std::uint64_t hash = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i >= kMatchLimit)
            hash -= bytes[i - kMatchLimit] * top;
        hash = hash * kBase + bytes[i];
        if (i + 1 < kMatchLimit)
            continue;
        std::size_t start = i + 1 - kMatchLimit;
        std::size_t bucket = static_cast<std::size_t>(hash * 0x9E3779B97F4A7C15u >> 51);
        for (std::uint32_t earlier = head[bucket]; earlier != kNone && start - earlier <= kDeflateWindow;
             earlier = previous[earlier % kDeflateWindow]) {
            if (hashes[earlier % kDeflateWindow] == hash)
                return true; // the same window, or a collision that cannot be told apart cheaply
        }
        previous[start % kDeflateWindow] = head[bucket];
        hashes[start % kDeflateWindow] = hash;
        head[bucket] = static_cast<std::uint32_t>(start);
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
NOT_TRACED void spread(Bytes& out, const Bytes& data, std::size_t size, std::uint32_t seed)
{
    out.resize(size);
    std::uint8_t* to = out.data();
    const std::uint8_t* from = data.data();
    std::size_t count = data.size();
    std::uint32_t state = seed | 1;
    for (std::size_t at = 0; at < size;) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        std::size_t start = state % count;
        std::size_t run = 1 + (state >> 24) % 16;
        for (std::size_t i = 0; i < run && at < size; ++i)
            to[at++] = from[(start + i) % count];
    }
}

// The content with a numbered mark every 255 bytes, so that no 258 bytes repeat within
// 32 KiB and zlib cannot write length code 285: a mark is 0xFF and a two-byte number
// whose bytes are below 0xFF, which no other byte is. Two windows of 258 bytes each
// hold a whole mark; they are alike only where the marks are, a multiple of 255 bytes
// apart, and there the numbers differ.
NOT_TRACED void mark(Bytes& out, const Bytes& content)
{
    constexpr std::size_t kRun = 252;
    out.resize(content.size() + 3 * ((content.size() + kRun - 1) / kRun));
    std::uint8_t* to = out.data();
    const std::uint8_t* from = content.data();
    for (std::size_t at = 0, number = 0; at < content.size(); ++number) {
        *to++ = 0xFF;
        *to++ = static_cast<std::uint8_t>(number / 255 % 255);
        *to++ = static_cast<std::uint8_t>(number % 255);
        for (std::size_t i = 0; i < kRun && at < content.size(); ++i, ++at)
            *to++ = from[at] == 0xFF ? 0xFE : from[at];
    }
}

void compare_compressed(Reader& input, std::size_t first_piece, Outcome& zlib, Outcome& ours)
{
    int level = static_cast<int>(input.byte() % 10);
    static constexpr int kStrategies[] = { Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED };
    int strategy = kStrategies[input.byte() % 5];
    int window_bits = 9 + static_cast<int>(input.byte() % 7);
    int memory_level = 1 + static_cast<int>(input.byte() % 9);
    unsigned flushes = input.byte();
    unsigned spread_size = input.byte();
    std::uint32_t seed = input.byte() << 8 | input.byte();
    static Bytes content;
    content = input.rest();
    // Up to 16 KiB, which keeps an input quick; the tests read longer streams.
    if (spread_size != 0 && !content.empty()) {
        static Bytes drawn;
        spread(drawn, content, spread_size * 64, seed);
        content.swap(drawn);
    }
    static Bytes marked;
    mark(marked, content);
    content.swap(marked);

    z_stream z {};
    zlib_arena().prepare(z);
    if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, memory_level, strategy) != Z_OK)
        std::abort();
    constexpr int kMostFlushes = 64;
    static Bytes stream;
    stream.resize(deflateBound(&z, content.size()) + 16 * (kMostFlushes + 1));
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

    zlib_inflate(stream, zlib);
    if (!zlib.ok || zlib.out != content)
        std::abort(); // zlib does not read its own stream back
    our_inflate(stream, first_piece, ours);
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

void compare_raw(Reader& input, std::size_t first_piece, Outcome& zlib, Outcome& ours)
{
    Bytes stream = input.rest();
    zlib_inflate(stream, zlib);
    our_inflate(stream, first_piece, ours);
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
    static Outcome zlib;
    static Outcome ours;
    if (mode % 2 == 0)
        compare_compressed(input, first_piece, zlib, ours);
    else
        compare_raw(input, first_piece, zlib, ours);
    return 0;
}
