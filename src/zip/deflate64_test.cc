// Our Deflate64 inflater on real 7-Zip archives and on streams written bit by bit:
// every block type and code set an encoder may write is read, everything else fails
// with the reason. Where Deflate means the same, zlib's raw inflate must agree.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/scoped_temp_dir.h"
#include "zip/decoder.h"
#include "zip/testing/entry_reading.h"
#include "zip/testing/zip_fixtures.h"

namespace trelvo::zip {
namespace {

using trelvo::testing::read_file;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;
using namespace trelvo::zip::testing;

// Archives that 7-Zip wrote at its default level, whose streams mix stored and
// Huffman blocks.
TEST(Deflate64Test, ReadsWebFontsThat7ZipPacked)
{
    // Each archive is extracted by the 7z tool into its own temporary directory, and that output
    // is the reference our reader's bytes must equal.
    for (const char* name : { "deflate64-ClearSans-Light-eot.zip", "deflate64-ClearSans-Regular-woff.zip" }) {
        std::string path = std::string(TRELVO_ZIP_TESTDATA) + "/" + name;
        ScopedTempDir dir;
        ASSERT_TRUE(run_tool({ "7z", "x", "-o" + dir.path(), path }, dir.path())) << name;
        auto contents = read_archive(path);
        ASSERT_EQ(contents.size(), 1u) << name;
        // The size check above guarantees exactly one entry, so the first entry is the only one.
        const auto& [entry_name, content] = *contents.begin();
        EXPECT_TRUE(content == read_file(dir / entry_name)) << name << ": " << entry_name << " differs from 7-Zip's";
        // Without a lower bound on size, two empty or near-empty results would also compare equal
        // and pass.
        EXPECT_GT(content.size(), 20000u) << name;
    }
}

// Bits least significant first, as Deflate packs them; Huffman codes go in from
// their most significant bit.
class BitWriter {
public:
    // Writes the low `count` bits of `value`, lowest first, as Deflate's headers and extra bits
    // need; put(5, 3) writes 1, 0, 1.
    void put(std::uint32_t value, unsigned count)
    {
        for (unsigned bit = 0; bit < count; ++bit)
            put_bit(value >> bit & 1);
    }
    // Writes the `length` low bits of `code` from the top down; code 0b110 of length 3 goes out as
    // 1, 1, 0.
    void put_code(std::uint32_t code, unsigned length)
    {
        while (length-- > 0)
            put_bit(code >> length & 1);
    }
    // Pads with zero bits up to the next byte boundary and does nothing when already there.
    void align()
    {
        while (m_count != 0)
            put_bit(0);
    }
    // Raw bytes always start on a byte boundary, as a stored block's content must.
    void put_bytes(const std::string& bytes)
    {
        align();
        m_bytes += bytes;
    }
    // Appends the unfinished byte with its unused high bits zero and leaves the writer unchanged,
    // so it can be called before the stream is complete.
    std::string bytes() const
    {
        std::string out = m_bytes;
        if (m_count != 0)
            out += static_cast<char>(m_partial);
        return out;
    }

private:
    // Bits fill `m_partial` from bit 0 upward; the eighth bit flushes it as one byte.
    void put_bit(unsigned bit)
    {
        m_partial |= bit << m_count;
        if (++m_count == 8) {
            m_bytes += static_cast<char>(m_partial);
            m_partial = 0;
            m_count = 0;
        }
    }

    // Completed bytes, in stream order.
    std::string m_bytes;
    // Bits of the byte being filled, below bit `m_count`.
    unsigned m_partial { 0 };
    // How many bits `m_partial` holds, 0 to 7.
    unsigned m_count { 0 };
};

// A canonical Huffman code from its code lengths.
struct Code {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint32_t> codes;

    // Builds the canonical code: count the symbols of each length, compute the first code of each
    // length, then hand out consecutive codes in symbol order. For lengths {2, 1, 3, 3}, next[1] =
    // 0, next[2] = 2, next[3] = 6, so symbol 1 gets 0, symbol 0 gets 10, symbols 2 and 3 get 110
    // and 111.
    explicit Code(std::vector<std::uint8_t> code_lengths)
        : lengths(std::move(code_lengths))
        , codes(lengths.size())
    {
        // Indexed by length, so every length must be at most 15.
        unsigned counts[16] {};
        for (auto length : lengths)
            ++counts[length];
        // Unused symbols have length 0 and must not take code space, or they would push up the
        // first code of length 1.
        counts[0] = 0;
        unsigned next[16] {};
        // The first code of each length is the first code of the previous length, plus the count
        // of that length, doubled.
        for (unsigned length = 1, code = 0; length < 16; ++length) {
            code = (code + counts[length - 1]) << 1;
            next[length] = code;
        }
        // Symbols of length 0 keep code 0 and are never written.
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] != 0)
                codes[symbol] = next[lengths[symbol]]++;
        }
    }
    // `at` throws for a symbol outside the alphabet; a symbol of length 0 writes no bits at all.
    void put(BitWriter& out, unsigned symbol) const { out.put_code(codes.at(symbol), lengths.at(symbol)); }
};

// The fixed literal/length code: 8 bits for 0 to 143, 9 for 144 to 255, 7 for 256 to 279 and 8 for
// 280 to 287.
std::vector<std::uint8_t> fixed_litlen_lengths()
{
    std::vector<std::uint8_t> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    return lengths;
}

// All 288 entries get codes, so the reject cases can write symbol 286 even though no valid stream
// uses it.
const Code kFixedLitLen(fixed_litlen_lengths());
// The fixed distance code: 32 symbols of 5 bits each.
const Code kFixedDistance(std::vector<std::uint8_t>(32, 5));

// Base lengths of length symbols 257 to 284; symbol 285 is handled only by long_match.
constexpr unsigned kLengthBase[]
    = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227 };
constexpr unsigned kLengthExtra[]
    = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5 };
// Codes 30 and 31 belong only to Deflate64 and reach up to 49153 + 16383 = 65536 bytes back.
constexpr unsigned kDistanceBase[] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153 };
constexpr unsigned kDistanceExtra[]
    = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14 };

// Writes blocks of one stream with the chosen codes.
class StreamWriter {
public:
    // Public so that reject cases can write raw symbols and bits that the helpers below never
    // produce.
    BitWriter bits;

    // One bit for the final flag, then two bits of block type: 0 stored, 1 fixed, 2 dynamic, and 3
    // is reserved.
    void header(bool final, unsigned type) { bits.put(final ? 1 : 0, 1), bits.put(type, 2); }
    // Later literals and matches use the fixed codes until another block changes them.
    void fixed(bool final)
    {
        header(final, 1);
        m_litlen = &kFixedLitLen;
        m_distance = &kFixedDistance;
    }
    // The sizes are written as 16 bits, so content must be at most 65535 bytes or its size is cut.
    // The second size is the one's complement of the first, which the reader checks against it.
    void stored(bool final, const std::string& content)
    {
        header(final, 0);
        bits.align();
        bits.put(static_cast<std::uint32_t>(content.size()), 16);
        bits.put(static_cast<std::uint32_t>(content.size()) ^ 0xFFFF, 16);
        bits.put_bytes(content);
    }
    // A dynamic block whose code lengths go out one precode symbol each, or as the
    // precode symbols `lengths_code` (symbol, extra bits) when given.
    void dynamic(bool final, const Code& litlen, const Code& distance,
        const std::vector<std::pair<unsigned, unsigned>>& lengths_code = {},
        std::vector<std::uint8_t> precode_lengths = kPrecodeLengths)
    {
        // HLIT and HDIST take the alphabet sizes minus 257 and minus 1, in 5 bits each, so the
        // sizes must stay within 257 to 288 and 1 to 32.
        header(final, 2);
        bits.put(static_cast<std::uint32_t>(litlen.lengths.size() - 257), 5);
        bits.put(static_cast<std::uint32_t>(distance.lengths.size() - 1), 5);
        // HCLEN is always 15, so all 19 code-length-code lengths are sent.
        bits.put(19 - 4, 4);
        // Code-length-code lengths go out in the order Deflate fixes for them, not in symbol
        // order.
        static constexpr unsigned kOrder[] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
        for (unsigned symbol : kOrder)
            bits.put(precode_lengths[symbol], 3);
        // With the default lengths, the code-length code is complete: 13 four-bit codes plus 6
        // five-bit codes make 26/32 + 6/32 = 1.
        Code precode(precode_lengths);
        // Without a script, each length is sent as the precode symbol equal to it, with no
        // repeats, over the literal/length and then the distance alphabet.
        if (lengths_code.empty()) {
            for (auto length : litlen.lengths)
                precode.put(bits, length);
            for (auto length : distance.lengths)
                precode.put(bits, length);
        } else {
            // Extra bits for symbols 16, 17 and 18, which repeat the previous length 3 to 6 times,
            // give 3 to 10 zeros, or give 11 to 138 zeros. The extra value is the count minus the
            // base, so {18, 97 - 11} means 97 zeros.
            static constexpr unsigned kRepeatBits[] = { 2, 3, 7 };
            for (auto [symbol, extra] : lengths_code) {
                precode.put(bits, symbol);
                if (symbol >= 16)
                    bits.put(extra, kRepeatBits[symbol - 16]);
            }
        }
        // Only pointers are kept, so the codes must outlive the block; the cases pass globals or
        // function-local statics for this reason.
        m_litlen = &litlen;
        m_distance = &distance;
    }
    // A fixed or dynamic block must come first, or `m_litlen` is still null.
    void literals(const std::string& text)
    {
        for (unsigned char c : text)
            m_litlen->put(bits, c);
    }
    void end_of_block() { m_litlen->put(bits, 256); }
    // Picks the highest slot whose base is at most `length`, which must be 3 to 258. Length 6
    // gives slot 3, symbol 260, with no extra bits; length 257 gives slot 27, symbol 284, extra 30
    // in 5 bits.
    void match(unsigned length, unsigned distance)
    {
        unsigned slot = 27;
        while (kLengthBase[slot] > length)
            --slot;
        m_litlen->put(bits, 257 + slot);
        bits.put(length - kLengthBase[slot], kLengthExtra[slot]);
        put_distance(distance);
    }
    // Length code 285: 3 plus 16 extra bits.
    void long_match(unsigned length, unsigned distance)
    {
        m_litlen->put(bits, 285);
        bits.put(length - 3, 16);
        put_distance(distance);
    }
    // Same search over the 32 distance slots for `distance` of at least 1; 40001 lands in slot 30
    // (base 32769) with extra 7232 in 14 bits.
    void put_distance(unsigned distance)
    {
        unsigned slot = 31;
        while (kDistanceBase[slot] > distance)
            --slot;
        m_distance->put(bits, slot);
        bits.put(distance - kDistanceBase[slot], kDistanceExtra[slot]);
    }
    std::string bytes() const { return bits.bytes(); }

    // A complete code-length code: 2 to 14 of four bits, 0, 1 and 15 to 18 of five.
    static inline const std::vector<std::uint8_t> kPrecodeLengths
        = { 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5 };

private:
    // The current block's codes: null until the first fixed or dynamic block. A stored block
    // leaves them as they were.
    const Code* m_litlen { nullptr };
    const Code* m_distance { nullptr };
};

// Code lengths for the literal/length alphabet: `count` entries, the given symbols
// with their lengths, every other symbol unused.
std::vector<std::uint8_t> lengths_of(std::size_t count, std::initializer_list<std::pair<unsigned, unsigned>> used)
{
    // `at` throws if a listed symbol is not below `count`.
    std::vector<std::uint8_t> lengths(count, 0);
    for (auto [symbol, length] : used)
        lengths.at(symbol) = static_cast<std::uint8_t>(length);
    return lengths;
}

// Literals 'a' to 'd', end of block, length symbols 257 to 259: eight codes of 3 bits.
const Code kSmallLitLen(lengths_of(
    260, { { 'a', 3 }, { 'b', 3 }, { 'c', 3 }, { 'd', 3 }, { 256, 3 }, { 257, 3 }, { 258, 3 }, { 259, 3 } }));
// Two one-bit codes, a complete set for distances 1 and 2.
const Code kTwoDistances(lengths_of(2, { { 0, 1 }, { 1, 1 } }));

// Pseudo-random bytes that no encoder could shorten.
std::string noise(std::size_t size, std::uint32_t seed)
{
    std::string out(size, '\0');
    for (auto& c : out) {
        // A linear congruential step, so the same seed always gives the same bytes.
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of this generator repeat with short periods.
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// Appends `length` bytes, each copied from `distance` back, one at a time as a decoder does, so an
// overlapping copy repeats its pattern: "abc" with distance 3 and length 6 gives "abcabcabc".
// `distance` must not exceed the content so far.
std::string repeated_tail(const std::string& content, std::size_t distance, std::size_t length)
{
    std::string out;
    out.reserve(content.size() + length);
    out = content;
    for (std::size_t i = 0; i < length; ++i)
        out += out[out.size() - distance];
    return out;
}

// Streams and contents are made when the case runs, not when the test program lists
// its cases.
struct StreamCase {
    // Also used as the gtest parameter name, so it holds only letters, digits and underscores.
    std::string name;
    std::function<std::string()> stream;
    // The content read, or the reader's error text.
    std::function<std::string()> expected;
    // When set, `expected` gives the error text and the read content is not compared.
    bool expect_error { false };
    // True when the stream means the same in Deflate, so zlib must agree.
    bool deflate_too { true };
};

StreamCase accepts(std::string name, std::function<std::string()> stream, std::function<std::string()> content,
    bool deflate_too = true)
{
    return { std::move(name), std::move(stream), std::move(content), false, deflate_too };
}

// Wraps a fixed content in a generator that returns a copy of it.
StreamCase accepts(std::string name, std::function<std::string()> stream, std::string content, bool deflate_too = true)
{
    return accepts(
        std::move(name), std::move(stream), [content] { return content; }, deflate_too);
}

// "truncated" selects the message for input that ends early; any other detail is a corruption
// reason appended to the common prefix.
StreamCase rejects(std::string name, std::function<std::string()> stream, std::string detail, bool deflate_too = true)
{
    std::string text = detail == "truncated" ? "invalid Zip archive: compressed data ends too early"
                                             : "invalid Zip archive: Deflate64 data is corrupt: " + detail;
    return { std::move(name), std::move(stream), [text] { return text; }, true, deflate_too };
}

// 300 KiB of noise, longer than the 64 KiB window, shared by the cases that need content no match
// can reproduce.
const std::string kNoise = noise(300 * 1024, 5);

const std::vector<StreamCase> kStreamCases = {
    accepts(
        "FixedBlockThenStoredThenFixed",
        [] {
            StreamWriter w;
            // The overlapping match after "abc" copies it twice, so the first block yields
            // "abcabcabc".
            w.fixed(false), w.literals("abc"), w.match(6, 3), w.end_of_block();
            // After a Huffman block, the stored block starts on the next byte boundary.
            w.stored(false, kNoise.substr(0, 100));
            w.fixed(true), w.literals("xyz"), w.end_of_block();
            return w.bytes();
        },
        [] { return "abcabcabc" + kNoise.substr(0, 100) + "xyz"; }),
    accepts(
        "EmptyStoredBlocks",
        [] {
            StreamWriter w;
            // An empty stored block still carries both sizes, 0 and 0xFFFF.
            w.stored(false, "");
            w.fixed(false), w.literals("a"), w.end_of_block();
            w.stored(false, "");
            w.stored(true, "");
            return w.bytes();
        },
        "a"),
    accepts(
        "StoredBlocksLongerThanAPiece",
        [] {
            StreamWriter w;
            w.fixed(false), w.literals("q"), w.end_of_block();
            // 307200 bytes in 65535-byte blocks: four full blocks and one of 45060.
            for (std::size_t at = 0; at < kNoise.size(); at += 65535)
                w.stored(false, kNoise.substr(at, 65535));
            // 70000 % 32768 = 4464 stays within Deflate's 32 KiB window, so zlib must agree, and
            // length 257 uses symbol 284 with extra 30.
            w.fixed(true), w.match(257, 70000 % 32768), w.end_of_block();
            return w.bytes();
        },
        [] { return repeated_tail("q" + kNoise, 70000 % 32768, 257); }),
    accepts(
        "LengthCode285TakesSixteenExtraBits",
        [] {
            StreamWriter w;
            // "ab" plus 3 bytes from distance 2 gives "ababa", then 65538 copies of the last 'a'.
            // In Deflate, symbol 285 means 258 with no extra bits, so zlib is left out.
            w.fixed(true), w.literals("ab"), w.long_match(3, 2), w.long_match(65538, 1), w.literals("c");
            w.end_of_block();
            return w.bytes();
        },
        "ababa" + std::string(65538, 'a') + "c", false),
    accepts(
        "DistanceCodes30And31ReachTheWholeWindow",
        [] {
            StreamWriter w;
            w.stored(false, kNoise.substr(0, 65535));
            // After 65536 bytes, distance 32769 is code 30 with no extra bits. At 65546 bytes,
            // distance 65536 is code 31 with all 14 extra bits set and reaches back to byte 10.
            w.fixed(true), w.literals("a"), w.match(10, 32769), w.match(258, 49153 + 16383), w.end_of_block();
            return w.bytes();
        },
        [] { return repeated_tail(repeated_tail(kNoise.substr(0, 65535) + "a", 32769, 10), 65536, 258); }, false),
    accepts(
        "LongMatchesAcrossOutputPiecesWithTheWholeWindow",
        [] {
            StreamWriter w;
            // 250000 bytes in five stored blocks, so the window is full of content before the
            // matches.
            for (std::size_t at = 0; at < 250000; at += 50000)
                w.stored(false, kNoise.substr(at, 50000));
            w.fixed(true);
            // Twelve copies of 65538 bytes at distances 65536 down to 65525, each overlapping its
            // own output, add 786456 bytes.
            for (int i = 0; i < 12; ++i)
                w.long_match(65538, 65536 - static_cast<unsigned>(i));
            w.end_of_block();
            return w.bytes();
        },
        [] {
            std::string content = kNoise.substr(0, 250000);
            for (int i = 0; i < 12; ++i)
                content = repeated_tail(content, 65536 - static_cast<unsigned>(i), 65538);
            return content;
        },
        false),
    accepts(
        "DynamicBlockWithOneDistanceCodeOfOneBit",
        [] {
            StreamWriter w;
            // The distance set holds one one-bit code, for symbol 3 (distance 4); this is accepted
            // even though the set is incomplete.
            static const Code distance(lengths_of(4, { { 3, 1 } }));
            w.dynamic(true, kSmallLitLen, distance), w.literals("abcd"), w.match(3, 4), w.end_of_block();
            return w.bytes();
        },
        "abcdabc"),
    accepts(
        "DynamicBlockWithoutDistanceCodes",
        [] {
            StreamWriter w;
            // One distance length of 0 means HDIST 0 and no distance codes; the block holds only
            // literals.
            static const Code distance(lengths_of(1, {}));
            w.dynamic(true, kSmallLitLen, distance), w.literals("dcba"), w.end_of_block();
            return w.bytes();
        },
        "dcba"),
    accepts(
        "DynamicBlockWithOnlyTheEndOfBlockCode",
        [] {
            StreamWriter w;
            // A lone one-bit end-of-block code is also accepted as incomplete. An empty non-final
            // block is followed by a fixed block that carries the content.
            static const Code litlen(lengths_of(257, { { 256, 1 } }));
            w.dynamic(false, litlen, kTwoDistances), w.end_of_block();
            w.fixed(true), w.literals("z"), w.end_of_block();
            return w.bytes();
        },
        "z"),
    accepts(
        "CodesOfFifteenBits",
        [] {
            // Lengths 1, 2, ..., 14 for the literals 'a' to 'n', 15 for the end of
            // block and for length symbol 257.
            std::vector<std::uint8_t> lengths(286, 0);
            // Kraft sum: 1/2 + ... + 1/2^14 = 1 - 2^-14, and the two 15-bit codes add the
            // remaining 2^-14, so the set is complete.
            for (unsigned i = 0; i < 14; ++i)
                lengths['a' + i] = static_cast<std::uint8_t>(i + 1);
            lengths[256] = lengths[257] = 15;
            static const Code litlen(lengths);
            // Thirty distance lengths with one-bit codes for distances 1 and 24577.
            static const Code distance(lengths_of(30, { { 0, 1 }, { 29, 1 } }));
            StreamWriter w;
            // Copies the last 'a' three times from distance 1.
            w.dynamic(true, litlen, distance), w.literals("nmlkjihgfedcba"), w.match(3, 1), w.end_of_block();
            return w.bytes();
        },
        "nmlkjihgfedcbaaaa"),
    accepts(
        "ZeroRepeatAcrossTheLiteralAndDistanceLengths",
        [] {
            // 97 zeros, 'a' to 'd' at three bits, 155 zeros, 256 to 259 at three bits,
            // then 4 zeros that end the literal/length lengths and begin the distance ones.
            static const Code litlen(lengths_of(262,
                { { 'a', 3 }, { 'b', 3 }, { 'c', 3 }, { 'd', 3 }, { 256, 3 }, { 257, 3 }, { 258, 3 }, { 259, 3 } }));
            static const Code distance(lengths_of(4, { { 2, 1 }, { 3, 1 } }));
            StreamWriter w;
            // 97 zeros, 'a' at 3, three repeats for 'b' to 'd', 138 + 10 + 7 zeros up to 255, 256
            // at 3, three repeats for 257 to 259. Then 4 zeros fill literal/length symbols 260 and
            // 261 and distance symbols 0 and 1, and two ones give distance symbols 2 and 3.
            w.dynamic(true, litlen, distance,
                { { 18, 97 - 11 }, { 3, 0 }, { 16, 0 }, { 18, 138 - 11 }, { 17, 10 - 3 }, { 17, 7 - 3 }, { 3, 0 },
                    { 16, 0 }, { 17, 4 - 3 }, { 1, 0 }, { 1, 0 } });
            w.literals("abcd"), w.match(3, 4), w.end_of_block();
            return w.bytes();
        },
        "abcdabc"),
    accepts(
        "PreviousLengthRepeatAcrossTheLiteralAndDistanceLengths",
        [] {
            // ..., 256 to 259 at three bits, and 6 more threes: the first 6 of the 8
            // distance lengths.
            static const Code distance(std::vector<std::uint8_t>(8, 3));
            StreamWriter w;
            // With 260 literal/length lengths, the repeat of six threes covers distance symbols 0
            // to 5, and the two final threes give symbols 6 and 7.
            w.dynamic(true, kSmallLitLen, distance,
                { { 18, 97 - 11 }, { 3, 0 }, { 16, 0 }, { 18, 138 - 11 }, { 17, 10 - 3 }, { 17, 7 - 3 }, { 3, 0 },
                    { 16, 0 }, { 16, 6 - 3 }, { 3, 0 }, { 3, 0 } });
            w.literals("abcd"), w.match(5, 4), w.end_of_block();
            return w.bytes();
        },
        "abcdabcda"),
    accepts(
        "ThirtyTwoDistanceCodes",
        [] {
            // HDIST 31 sends 32 distance lengths, more than Deflate's 30, so zlib is left out.
            static const Code distance(std::vector<std::uint8_t>(32, 5));
            StreamWriter w;
            w.dynamic(true, kSmallLitLen, distance), w.literals("ab"), w.match(4, 2), w.end_of_block();
            return w.bytes();
        },
        "ababab", false),
    rejects(
        "TooManyLiteralLengthCodes",
        [] {
            StreamWriter w;
            // 287 literal/length lengths fit in HLIT (30) but exceed the alphabet the reader
            // accepts.
            static const Code litlen(lengths_of(287, { { 'a', 1 }, { 256, 1 } }));
            w.dynamic(true, litlen, kTwoDistances), w.literals("a"), w.end_of_block();
            return w.bytes();
        },
        "too many length or distance symbols"),
    rejects(
        "IncompleteLiteralLengthCodes",
        [] {
            StreamWriter w;
            // Two two-bit codes fill only half the code space.
            static const Code litlen(lengths_of(257, { { 'a', 2 }, { 256, 2 } }));
            w.dynamic(true, litlen, kTwoDistances), w.literals("a"), w.end_of_block();
            return w.bytes();
        },
        "invalid literal/lengths set"),
    rejects(
        "IncompleteDistanceCodes",
        [] {
            StreamWriter w;
            static const Code distance(lengths_of(2, { { 0, 2 }, { 1, 2 } }));
            w.dynamic(true, kSmallLitLen, distance), w.literals("a"), w.end_of_block();
            return w.bytes();
        },
        "invalid distances set"),
    rejects(
        "OversubscribedDistanceCodes",
        [] {
            StreamWriter w;
            // Three one-bit codes need more than the whole code space.
            static const Code distance(lengths_of(3, { { 0, 1 }, { 1, 1 }, { 2, 1 } }));
            w.dynamic(true, kSmallLitLen, distance), w.literals("a"), w.end_of_block();
            return w.bytes();
        },
        "invalid distances set"),
    rejects(
        "IncompleteCodeLengthCode",
        [] {
            // Only the symbols 0 and 3 have codes, of two bits each.
            std::vector<std::uint8_t> precode(19, 0);
            // Half the code space is used; the single symbol sent after it never gets decoded.
            precode[0] = precode[3] = 2;
            StreamWriter w;
            w.dynamic(true, kSmallLitLen, kTwoDistances, { { 0, 0 } }, precode);
            return w.bytes();
        },
        "invalid code lengths set"),
    rejects(
        "CodeLengthCodeOfOneSymbol",
        [] {
            std::vector<std::uint8_t> precode(19, 0);
            // One one-bit code-length code is rejected, unlike the lone distance code accepted
            // above.
            precode[0] = 1;
            StreamWriter w;
            w.dynamic(true, kSmallLitLen, kTwoDistances, { { 0, 0 } }, precode);
            return w.bytes();
        },
        "invalid code lengths set"),
    rejects(
        "RepeatOfNoPreviousLength",
        [] {
            StreamWriter w;
            // Symbol 16 comes first, so there is no previous length to repeat.
            w.dynamic(true, kSmallLitLen, kTwoDistances, { { 16, 0 } });
            return w.bytes();
        },
        "invalid bit length repeat"),
    rejects(
        "RepeatPastTheLastLength",
        [] {
            StreamWriter w;
            // 138 + 138 + 18 = 294 zeros overrun the 260 + 2 lengths the header announces.
            w.dynamic(true, kSmallLitLen, kTwoDistances, { { 18, 127 }, { 18, 127 }, { 18, 7 } });
            return w.bytes();
        },
        "invalid bit length repeat"),
    rejects(
        "NoEndOfBlockCode",
        [] {
            StreamWriter w;
            // A complete two-symbol code without 256, so the block has no way to end.
            static const Code litlen(lengths_of(257, { { 'a', 1 }, { 'b', 1 } }));
            w.dynamic(true, litlen, kTwoDistances), w.literals("ab");
            return w.bytes();
        },
        "missing end-of-block code"),
    rejects(
        "StoredLengthsThatDisagree",
        [] {
            BitWriter bits;
            // Final flag and type 0 in 3 bits; the second size is the complement of 4, not of 5.
            bits.put(1, 3), bits.align(), bits.put(5, 16), bits.put(0xFFFF ^ 4, 16), bits.put_bytes("hello");
            return bits.bytes();
        },
        "invalid stored block lengths"),
    rejects(
        "BlockTypeThree",
        [] {
            StreamWriter w;
            // A valid non-final block, then a header of the reserved type 3.
            w.fixed(false), w.literals("a"), w.end_of_block(), w.header(true, 3);
            return w.bytes();
        },
        "invalid block type"),
    rejects(
        "FixedLiteralLengthCode286",
        [] {
            StreamWriter w;
            // 286 is writable with the fixed code's 288 entries but names no length.
            w.fixed(true), w.literals("a"), kFixedLitLen.put(w.bits, 286);
            return w.bytes();
        },
        "invalid literal/length code"),
    rejects(
        "UnusedDistanceCode",
        [] {
            StreamWriter w;
            static const Code distance(lengths_of(2, { { 1, 1 } }));
            w.dynamic(true, kSmallLitLen, distance), w.literals("ab");
            // Symbol 257 is length 3 with no extra bits; bit 1 selects the half of the one-bit
            // distance space that no symbol owns.
            kSmallLitLen.put(w.bits, 257), w.bits.put(1, 1);
            w.end_of_block();
            return w.bytes();
        },
        "invalid distance code"),
    rejects(
        "DistanceBeforeTheStart",
        [] {
            StreamWriter w;
            // Only 4 bytes exist when distance 5 is asked for.
            w.fixed(true), w.literals("abcd"), w.match(3, 5), w.end_of_block();
            return w.bytes();
        },
        "invalid distance too far back"),
    rejects(
        "DistanceBeyondTheContentOfALongEntry",
        [] {
            StreamWriter w;
            w.stored(false, kNoise.substr(0, 40000));
            // 40001 reaches one byte before the start; it also needs code 30, which Deflate lacks,
            // so zlib is left out.
            w.fixed(true), w.match(3, 40001), w.end_of_block();
            return w.bytes();
        },
        "invalid distance too far back", false),
    rejects(
        "CutInAHuffmanBlock",
        [] {
            StreamWriter w;
            w.fixed(true), w.literals(kNoise.substr(0, 300));
            std::string bytes = w.bytes();
            // The block has no end-of-block code, and its last byte is cut as well.
            return bytes.substr(0, bytes.size() - 1);
        },
        "truncated"),
    rejects(
        "CutInAStoredBlock",
        [] {
            StreamWriter w;
            w.stored(true, kNoise.substr(0, 1000));
            // The 5 header bytes leave 595 of the 1000 content bytes.
            return w.bytes().substr(0, 600);
        },
        "truncated"),
    rejects(
        "CutAfterANonFinalBlock",
        [] {
            StreamWriter w;
            // The stream stops cleanly after a block whose final flag is clear.
            w.fixed(false), w.literals("a"), w.end_of_block();
            return w.bytes();
        },
        "truncated"),
};

// zlib's raw inflate of the stream: its content, or nothing when it fails.
std::optional<std::string> zlib_inflate(const std::string& data)
{
    z_stream stream {};
    // A negative window size selects raw Deflate with no zlib header and a 32 KiB window.
    inflateInit2(&stream, -MAX_WBITS);
    // inflate only reads the input; the cast matches zlib's non-const `next_in`.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    int status = Z_OK;
    // The loop stops at the stream end, at a data error, or when inflate can make no progress
    // because the input ran out.
    while (status == Z_OK) {
        char buffer[65536];
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // Keeps whatever each call produced, even on the call that fails.
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// Prints only the name, so gtest shows the case and not the generator objects.
void PrintTo(const StreamCase& test, std::ostream* out)
{
    *out << test.name;
}

class Deflate64StreamTest : public ::testing::TestWithParam<StreamCase> { };

// Wraps each stream in a one-entry Zip archive, reads the entry through the normal archive API,
// and compares the content or the error text. zlib then checks the cases marked as meaning the
// same in Deflate.
TEST_P(Deflate64StreamTest, ReadsExactlyWhatIsValid)
{
    const StreamCase& test = GetParam();
    std::string stream = test.stream();
    std::string expected = test.expected();
    ScopedTempDir dir;
    // A damaged stream's entry records more content than any stream here holds, so
    // that only the decoder can stop the reading.
    RawEntry raw = compressed_entry("s.bin", method::kDeflate64, stream, test.expect_error ? "" : expected);
    if (test.expect_error)
        raw.size = 64 << 20;
    write_file(dir / "s.zip", build_zip({ raw }));
    auto archive = open_archive(dir / "s.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    auto entry = archive->open_entry(0);
    ASSERT_TRUE(entry) << entry.error_text();
    std::string error;
    // `read_all` reports failure through `error`, which stays empty on success.
    std::string read = read_all(*entry, &error);
    if (test.expect_error) {
        EXPECT_EQ(error, expected);
    } else {
        EXPECT_EQ(error, "");
        // Sizes are compared first and the contents only as a boolean, so a mismatch of megabytes
        // prints two numbers rather than both strings.
        EXPECT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
    }
    if (test.deflate_too) {
        auto inflated = zlib_inflate(stream);
        // zlib must fail on exactly the streams our reader rejects.
        EXPECT_EQ(inflated.has_value(), !test.expect_error) << "zlib disagrees";
        if (inflated && !test.expect_error) {
            EXPECT_TRUE(*inflated == expected) << "zlib reads other bytes";
        }
    }
}

// Each case is named by its `name`, so a single stream can be run or filtered on its own.
INSTANTIATE_TEST_SUITE_P(
    Streams, Deflate64StreamTest, ::testing::ValuesIn(kStreamCases), [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo::zip
