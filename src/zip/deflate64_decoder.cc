// Deflate64 ("enhanced deflate", method 9) entries. zlib does not decode it and no
// Debian library does, so the inflater is ours: Deflate with a 64 KiB window, length
// code 285 meaning 3 plus 16 extra bits, and distance codes 30 and 31.
//
// Decoding runs into a buffer that holds the 64 KiB window and one output piece;
// when the piece is full the decoder suspends between symbols (or inside a stored
// block, or inside a long match) and slides the window on the next call.
#include <algorithm>
#include <cstring>
#include <optional>

#include "zip/stream_decoder.h"
#include "zip/zip_error.h"

namespace trelvo::zip {

namespace {

// The buffer keeps 64 KiB of history, the largest Deflate64 distance, followed by room for one 256
// KiB output piece.
constexpr std::size_t kWindowSize = 65536;
constexpr std::size_t kPieceSize = 256 * 1024;
constexpr std::size_t kCapacity = kWindowSize + kPieceSize;
constexpr std::size_t kSlack = 16; // word-wise match copies may run a few bytes past the end

// A table entry: bits 0-3 the code length to consume, 4-7 the kind, 8-15 the extra
// bit count (or a subtable's index bits), 16-31 the value (literal, base, subtable).
enum Kind : std::uint32_t { kLiteral = 0, kLengthOrDistance = 1, kEndOfBlock = 2, kSubtable = 3, kInvalid = 4 };

// The code length in bits 0-3 is ORed in later by build_table, because one symbol entry serves
// codes of different lengths.
constexpr std::uint32_t make_entry(Kind kind, std::uint32_t extra_bits, std::uint32_t value)
{
    return kind << 4 | extra_bits << 8 | value << 16;
}
constexpr unsigned entry_length(std::uint32_t entry)
{
    return entry & 0xF;
}
constexpr unsigned entry_kind(std::uint32_t entry)
{
    return entry >> 4 & 0xF;
}
constexpr unsigned entry_extra(std::uint32_t entry)
{
    return entry >> 8 & 0xFF;
}
constexpr unsigned entry_value(std::uint32_t entry)
{
    return entry >> 16;
}

// Every unused table slot holds this entry: kind kInvalid with length 0.
constexpr std::uint32_t kInvalidEntry = make_entry(kInvalid, 0, 0);

constexpr unsigned kLitLenSymbols = 288;
constexpr unsigned kDistanceSymbols = 32;
constexpr unsigned kPrecodeSymbols = 19;
// Root table widths: a code up to this many bits is found with one lookup, and a longer code goes
// through a subtable.
constexpr unsigned kLitLenRootBits = 11;
constexpr unsigned kDistanceRootBits = 8;
constexpr unsigned kPrecodeRootBits = 7;
constexpr unsigned kMaxCodeLength = 15;
// Every code longer than the root bits shares a subtable of at most 2^(15-root) entries.
constexpr std::size_t kLitLenTableSize = (1u << kLitLenRootBits) + kLitLenSymbols * (1u << (15 - kLitLenRootBits));
// Example: the distance table has 256 root entries plus 32 × 2^7, 4,352 entries in all.
// build_table fails rather than write past this.
constexpr std::size_t kDistanceTableSize
    = (1u << kDistanceRootBits) + kDistanceSymbols * (1u << (15 - kDistanceRootBits));
// Precode lengths are 3-bit fields, so no code exceeds the 7 root bits and no subtable is needed.
constexpr std::size_t kPrecodeTableSize = 1u << kPrecodeRootBits;

// Length codes 257-285. The last one has base 3 and 16 extra bits, covering 3 to 65538.
constexpr std::uint16_t kLengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67,
    83, 99, 115, 131, 163, 195, 227, 3 };
constexpr std::uint8_t kLengthExtra[29]
    = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16 };
// Codes 30 and 31 reach 32769 and 49153 with 14 extra bits, so the largest distance is 49153 +
// 16383 = 65536.
constexpr std::uint16_t kDistanceBase[32] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513,
    769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153 };
constexpr std::uint8_t kDistanceExtra[32]
    = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14 };
// The order in which a dynamic block header lists the precode lengths.
constexpr std::uint8_t kPrecodeOrder[kPrecodeSymbols]
    = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

// Per-symbol table entries without a code length; build_table adds the length for each code.
struct SymbolEntries {
    std::uint32_t litlen[kLitLenSymbols];
    std::uint32_t distance[kDistanceSymbols];
    std::uint32_t precode[kPrecodeSymbols];
};

// Literals 0-255, end of block at 256, lengths 257-285 from the tables above, and 286-287 invalid.
// Each distance symbol is a base plus extra bits, and precode symbols decode to their own number.
constexpr SymbolEntries make_symbol_entries()
{
    SymbolEntries entries {};
    for (unsigned symbol = 0; symbol < 256; ++symbol)
        entries.litlen[symbol] = make_entry(kLiteral, 0, symbol);
    entries.litlen[256] = make_entry(kEndOfBlock, 0, 0);
    for (unsigned symbol = 257; symbol < 286; ++symbol)
        entries.litlen[symbol] = make_entry(kLengthOrDistance, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
    entries.litlen[286] = entries.litlen[287] = kInvalidEntry;
    for (unsigned symbol = 0; symbol < kDistanceSymbols; ++symbol)
        entries.distance[symbol] = make_entry(kLengthOrDistance, kDistanceExtra[symbol], kDistanceBase[symbol]);
    for (unsigned symbol = 0; symbol < kPrecodeSymbols; ++symbol)
        entries.precode[symbol] = make_entry(kLiteral, 0, symbol);
    return entries;
}

constexpr SymbolEntries kSymbolEntries = make_symbol_entries();

// Which incomplete code sets a table may hold. As zlib does, a code set must be
// complete, except for a literal/length or distance set with a single code of one
// bit, and a distance set with no codes at all (a block of literals only).
enum class Completeness { kComplete, kSingleCodeAllowed };

// Builds a two-level decoding table for canonical Huffman code lengths. Codes are read
// least significant bit first, so each code is entered bit-reversed. False for an
// over-subscribed set, or an incomplete one that `completeness` does not allow.
bool build_table(const std::uint8_t* lengths, unsigned symbol_count, const std::uint32_t* symbol_entries,
    unsigned root_bits, std::uint32_t* table, std::size_t table_size, Completeness completeness)
{
    // counts[0] is cleared so that unused symbols take no share of the code space.
    unsigned counts[kMaxCodeLength + 1] {};
    for (unsigned symbol = 0; symbol < symbol_count; ++symbol)
        ++counts[lengths[symbol]];
    counts[0] = 0;
    // `left` counts unused codes: it starts from one empty prefix, each length doubles it, and the
    // codes of that length take their share. Example: lengths {1,2,2} give 2-1 = 1, then 2-2 = 0,
    // a complete set.
    int left = 1;
    unsigned longest = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        left = (left << 1) - static_cast<int>(counts[length]);
        if (left < 0)
            return false; // over-subscribed
        if (counts[length] != 0)
            longest = length;
    }
    // An incomplete set passes only with kSingleCodeAllowed and no code longer than one bit, which
    // covers a single one-bit code and an empty set.
    if (left > 0 && (completeness == Completeness::kComplete || longest > 1))
        return false;
    unsigned next_code[kMaxCodeLength + 1] {};
    unsigned code = 0;
    // Canonical codes: the first code of each length follows the previous length's codes, shifted
    // left by one. Example: lengths {2,1,3,3} give codes 10, 0, 110 and 111.
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        code = (code + counts[length - 1]) << 1;
        next_code[length] = code;
    }

    const unsigned root_size = 1u << root_bits;
    // Sized for 288 symbols and the 11-bit root, the largest symbol count and root any caller
    // passes.
    std::uint16_t reversed[kLitLenSymbols];
    // For each root prefix, the longest code sharing it, which sets that prefix's subtable size.
    std::uint8_t prefix_longest[1u << kLitLenRootBits] {};
    for (unsigned symbol = 0; symbol < symbol_count; ++symbol) {
        unsigned length = lengths[symbol];
        if (length == 0)
            continue;
        unsigned value = next_code[length]++;
        unsigned reverse = 0;
        for (unsigned bit = 0; bit < length; ++bit)
            reverse |= (value >> bit & 1) << (length - 1 - bit);
        reversed[symbol] = static_cast<std::uint16_t>(reverse);
        if (length > root_bits) {
            std::uint8_t& longest = prefix_longest[reverse & (root_size - 1)];
            longest = static_cast<std::uint8_t>(std::max<unsigned>(longest, length));
        }
    }

    std::fill(table, table + root_size, kInvalidEntry);
    std::size_t next_free = root_size;
    // Subtables are laid out after the root in prefix order. Each root slot leading to a subtable
    // stores its index and index width, with length root_bits so that those bits are consumed
    // first.
    for (unsigned prefix = 0; prefix < root_size; ++prefix) {
        if (prefix_longest[prefix] == 0)
            continue;
        unsigned sub_bits = prefix_longest[prefix] - root_bits;
        // A subtable that would overrun table_size fails the build instead of writing past it.
        if (next_free + (std::size_t { 1 } << sub_bits) > table_size)
            return false;
        table[prefix] = make_entry(kSubtable, sub_bits, static_cast<std::uint32_t>(next_free)) | root_bits;
        std::fill(table + next_free, table + next_free + (std::size_t { 1 } << sub_bits), kInvalidEntry);
        next_free += std::size_t { 1 } << sub_bits;
    }
    for (unsigned symbol = 0; symbol < symbol_count; ++symbol) {
        unsigned length = lengths[symbol];
        if (length == 0)
            continue;
        unsigned reverse = reversed[symbol];
        if (length <= root_bits) {
            // A short code fills every root slot whose low bits match it. Example: a 7-bit code in
            // the 11-bit root fills 16 slots, one every 128.
            for (unsigned at = reverse; at < root_size; at += 1u << length)
                table[at] = symbol_entries[symbol] | length;
            continue;
        }
        std::uint32_t pointer = table[reverse & (root_size - 1)];
        unsigned sub_bits = entry_extra(pointer);
        std::uint32_t* sub = table + entry_value(pointer);
        // A long code's remaining bits index its prefix's subtable, repeated across the bits it
        // does not use. The stored length counts only the bits past the root.
        for (unsigned at = reverse >> root_bits; at < (1u << sub_bits); at += 1u << (length - root_bits))
            sub[at] = symbol_entries[symbol] | (length - root_bits);
    }
    return true;
}

// Bits not yet consumed, least significant first. Past the end of the compressed data
// the reader adds zero bytes and counts them; consuming one of them is truncation.
struct BitReader {
    // `count` valid bits sit at the low end of `bits`.
    std::uint64_t bits { 0 };
    unsigned count { 0 };
    const std::uint8_t* in { nullptr };
    const std::uint8_t* in_end { nullptr };
    // Zero bytes added past the input; overran() is true once fewer bits remain than were padded,
    // that is, once a padding bit was consumed.
    unsigned padding { 0 };

    bool overran() const { return padding != 0 && count < 8 * padding; }

    // Loads eight input bytes at once and is called only when at least eight remain. It advances
    // `in` only by the whole bytes that fit above count, so count ends between 56 and 63. Example:
    // count 10 takes 6 bytes and becomes 58.
    void fast_refill()
    {
        std::uint64_t word;
        std::memcpy(&word, in, sizeof word);
        bits |= word << count;
        in += (63 - count) >> 3;
        count |= 56;
    }
};

// Keeps all inflate state between next() calls so that decoding resumes where the last piece
// stopped. That state is the bit reader, the block state and final flag, any pending stored bytes
// or unfinished match, and the active table pair.
class Deflate64Decoder final : public Decoder {
public:
    // The fixed-code tables are built once here, and only dynamic tables are rebuilt per block.
    // The fixed lengths form complete sets, so both builds succeed.
    Deflate64Decoder()
        : m_buffer(new std::uint8_t[kCapacity + kSlack])
    {
        std::uint8_t lengths[kLitLenSymbols];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        build_table(lengths, kLitLenSymbols, kSymbolEntries.litlen, kLitLenRootBits, m_fixed_litlen, kLitLenTableSize,
            Completeness::kComplete);
        std::fill(lengths, lengths + kDistanceSymbols, 5);
        build_table(lengths, kDistanceSymbols, kSymbolEntries.distance, kDistanceRootBits, m_fixed_distance,
            kDistanceTableSize, Completeness::kComplete);
    }

    // Resets every per-stream field; the buffer and the fixed tables carry over to the next entry.
    // The record is not used.
    Result<void> start(const EntryRecord&) override
    {
        m_reader = {};
        m_source = nullptr;
        m_source_error.reset();
        m_state = State::kBlockHeader;
        m_final_block = false;
        m_position = 0;
        m_stored_remaining = 0;
        m_match_remaining = 0;
        m_match_distance = 0;
        return {};
    }

    Result<std::span<const std::uint8_t>> next(CompressedSource& source) override
    {
        // After the final block, each further call returns an empty piece, which signals the end
        // of the stream.
        if (m_state == State::kDone)
            return std::span<const std::uint8_t>();
        m_source = &source;
        // Slides only when a full piece would leave under half a piece of room, moving the last 64
        // KiB to the front so match distances stay valid. Example: after the first full piece
        // m_position is 262144 and the room is 65536, less than 131072, so the slide happens.
        if (m_position >= kWindowSize && kCapacity - m_position < kPieceSize / 2) {
            std::memmove(m_buffer.get(), m_buffer.get() + m_position - kWindowSize, kWindowSize);
            m_position = kWindowSize;
        }
        std::size_t start = m_position;
        // A piece is at most 256 KiB and never runs past the buffer's capacity.
        m_limit = std::min(kCapacity, start + kPieceSize);
        // Each handler returns when it has filled the piece or changed state, so the loop goes on
        // to the next block's handler.
        while (m_position < m_limit && m_state != State::kDone) {
            switch (m_state) {
            case State::kBlockHeader: TRY(read_block_header()); break;
            case State::kStored: TRY(copy_stored()); break;
            case State::kHuffman: TRY(decode_symbols()); break;
            case State::kDone: break;
            }
        }
        // Padding consumed in any handler means the input ended inside the stream.
        if (m_reader.overran())
            return failure();
        return std::span<const std::uint8_t>(m_buffer.get() + start, m_position - start);
    }

private:
    enum class State { kBlockHeader, kStored, kHuffman, kDone };

    // A source failure is reported as itself; otherwise running out of input is reported as
    // truncation.
    Error failure() const { return m_source_error ? *m_source_error : truncated_data(); }
    static Error corrupt(std::string_view detail) { return corrupt_data("Deflate64", detail); }

    // Fills the bit buffer to at least 57 bits, fetching the source's next piece when
    // the current one runs out.
    void slow_refill()
    {
        // Adds whole bytes until more than 56 bits are held. Once the input is exhausted, zero
        // bytes are counted as padding instead.
        while (m_reader.count <= 56) {
            if (m_reader.in == m_reader.in_end && !fetch()) {
                ++m_reader.padding;
                m_reader.count += 8;
                continue;
            }
            m_reader.bits |= static_cast<std::uint64_t>(*m_reader.in++) << m_reader.count;
            m_reader.count += 8;
        }
    }

    bool fetch()
    {
        // After a source error, no further pieces are fetched.
        if (m_source_error)
            return false;
        auto piece = m_source->next();
        if (!piece) {
            m_source_error = piece.error();
            m_reader.padding += 64; // any further use of bits fails
            return false;
        }
        m_reader.in = piece->data();
        m_reader.in_end = piece->data() + piece->size();
        // An empty piece means the source has ended, and the caller then pads.
        return !piece->empty();
    }

    // Tops up only when fewer than bit_count bits are held, using the word-wise refill when eight
    // input bytes are available.
    void ensure(unsigned bit_count)
    {
        if (m_reader.count >= bit_count)
            return;
        if (m_reader.in_end - m_reader.in >= 8)
            m_reader.fast_refill();
        else
            slow_refill();
    }

    // Takes up to 32 bits.
    Result<std::uint32_t> take(unsigned bit_count)
    {
        ensure(bit_count);
        // Example: with bits ...10110 and bit_count 3, the value is 110 (6), and those three bits
        // leave the buffer.
        std::uint32_t value = static_cast<std::uint32_t>(m_reader.bits & ((std::uint64_t { 1 } << bit_count) - 1));
        m_reader.bits >>= bit_count;
        m_reader.count -= bit_count;
        if (m_reader.overran())
            return failure();
        return value;
    }

    // Bit 0 of the 3-bit header marks the last block; bits 1-2 give the type: 0 stored, 1 fixed
    // codes, 2 dynamic codes.
    Result<void> read_block_header()
    {
        auto header = take(3);
        if (!header)
            return header.error();
        m_final_block = (*header & 1) != 0;
        switch (*header >> 1) {
        case 0: {
            // A stored block starts on a byte boundary, so the leftover bits of the current byte
            // are dropped. Example: count 59 drops 3 bits and becomes 56.
            m_reader.bits >>= m_reader.count & 7;
            m_reader.count &= ~7u;
            auto length = take(16);
            if (!length)
                return length.error();
            auto complement = take(16);
            if (!complement)
                return complement.error();
            // The ones' complement of the length must follow it. Example: length 0x0005 needs
            // 0xFFFA.
            if ((*length ^ 0xFFFF) != *complement)
                return corrupt("invalid stored block lengths");
            m_stored_remaining = *length;
            m_state = State::kStored;
            return {};
        }
        case 1:
            m_litlen = m_fixed_litlen;
            m_distance = m_fixed_distance;
            m_state = State::kHuffman;
            return {};
        case 2:
            TRY(read_dynamic_tables());
            m_litlen = m_dynamic_litlen;
            m_distance = m_dynamic_distance;
            m_state = State::kHuffman;
            return {};
        default: return corrupt("invalid block type");
        }
    }

    // Reads the precode lengths in kPrecodeOrder. It then reads the literal/length and distance
    // lengths as one sequence coded with the precode, so a run may cross from one set into the
    // other.
    Result<void> read_dynamic_tables()
    {
        auto counts = take(14);
        if (!counts)
            return counts.error();
        // Three fields of 5, 5 and 4 bits, biased by 257, 1 and 4. Example: 0x3C1D gives 286
        // literal/length, 1 distance and 19 precode lengths.
        unsigned litlen_count = (*counts & 0x1F) + 257;
        unsigned distance_count = (*counts >> 5 & 0x1F) + 1;
        unsigned precode_count = (*counts >> 10) + 4;
        // Symbols 286 and 287 take part in the fixed code only; 32 distance codes are
        // all valid here.
        if (litlen_count > 286)
            return corrupt("too many length or distance symbols");

        // Precode symbols that are not listed keep length 0.
        std::uint8_t precode_lengths[kPrecodeSymbols] {};
        for (unsigned i = 0; i < precode_count; ++i) {
            auto length = take(3);
            if (!length)
                return length.error();
            precode_lengths[kPrecodeOrder[i]] = static_cast<std::uint8_t>(*length);
        }
        if (!build_table(precode_lengths, kPrecodeSymbols, kSymbolEntries.precode, kPrecodeRootBits, m_precode,
                kPrecodeTableSize, Completeness::kComplete))
            return corrupt("invalid code lengths set");

        std::uint8_t lengths[kLitLenSymbols + kDistanceSymbols] {};
        unsigned total = litlen_count + distance_count;
        for (unsigned i = 0; i < total;) {
            // Precode codes are at most 7 bits, so one root lookup always completes a symbol.
            ensure(7);
            std::uint32_t entry = m_precode[m_reader.bits & (kPrecodeTableSize - 1)];
            if (entry_kind(entry) == kInvalid)
                return corrupt("invalid code lengths code");
            m_reader.bits >>= entry_length(entry);
            m_reader.count -= entry_length(entry);
            unsigned symbol = entry_value(entry);
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            unsigned repeat;
            std::uint8_t value = 0;
            // Symbol 16 repeats the previous length 3-6 times, 17 writes 3-10 zeros, and 18 writes
            // 11-138 zeros.
            if (symbol == 16) {
                if (i == 0)
                    return corrupt("invalid bit length repeat");
                value = lengths[i - 1];
                auto extra = take(2);
                if (!extra)
                    return extra.error();
                repeat = 3 + *extra;
            } else if (symbol == 17) {
                auto extra = take(3);
                if (!extra)
                    return extra.error();
                repeat = 3 + *extra;
            } else {
                auto extra = take(7);
                if (!extra)
                    return extra.error();
                repeat = 11 + *extra;
            }
            // A run may not go past the total number of declared lengths.
            if (repeat > total - i)
                return corrupt("invalid bit length repeat");
            std::fill(lengths + i, lengths + i + repeat, value);
            i += repeat;
        }
        // Truncation is checked once after the loop; the lookups above read padding bits as zeros.
        if (m_reader.overran())
            return failure();
        // Without an end-of-block code the block could never end.
        if (lengths[256] == 0)
            return corrupt("missing end-of-block code");
        // The first litlen_count lengths form the literal/length set, and the rest form the
        // distance set.
        if (!build_table(lengths, litlen_count, kSymbolEntries.litlen, kLitLenRootBits, m_dynamic_litlen,
                kLitLenTableSize, Completeness::kSingleCodeAllowed))
            return corrupt("invalid literal/lengths set");
        if (!build_table(lengths + litlen_count, distance_count, kSymbolEntries.distance, kDistanceRootBits,
                m_dynamic_distance, kDistanceTableSize, Completeness::kSingleCodeAllowed))
            return corrupt("invalid distances set");
        return {};
    }

    // Copies stored bytes into the piece until it is full; m_stored_remaining carries the rest to
    // the next call.
    Result<void> copy_stored()
    {
        std::uint8_t* out = m_buffer.get() + m_position;
        std::uint8_t* const out_end = m_buffer.get() + m_limit;
        // Whole bytes still in the bit buffer come first.
        while (m_stored_remaining > 0 && out < out_end && m_reader.count >= 8) {
            *out++ = static_cast<std::uint8_t>(m_reader.bits);
            m_reader.bits >>= 8;
            m_reader.count -= 8;
            --m_stored_remaining;
        }
        if (m_reader.overran())
            return failure();
        if (m_stored_remaining > 0 && m_reader.count == 0) {
            // The rest comes straight from the input; what a word-wise refill put above
            // the counted bits is a copy of the next input byte and must go.
            m_reader.bits = 0;
        }
        // The remaining bytes come straight from the input pieces, in chunks limited by the block,
        // the piece and the current input piece, whichever is smallest.
        while (m_stored_remaining > 0 && out < out_end) {
            // Input that ends inside a stored block yields truncation or the source's error.
            if (m_reader.in == m_reader.in_end && !fetch())
                return failure();
            std::size_t room = static_cast<std::size_t>(out_end - out);
            std::size_t available = static_cast<std::size_t>(m_reader.in_end - m_reader.in);
            std::size_t count = std::min<std::size_t>({ m_stored_remaining, room, available });
            std::memcpy(out, m_reader.in, count);
            out += count;
            m_reader.in += count;
            m_stored_remaining -= static_cast<std::uint32_t>(count);
        }
        m_position = static_cast<std::size_t>(out - m_buffer.get());
        // The next block header follows the stored bytes, unless this was the final block.
        if (m_stored_remaining == 0)
            m_state = m_final_block ? State::kDone : State::kBlockHeader;
        return {};
    }

    // Copies a match; a distance of 8 or more allows word-wise copies that may write
    // up to 7 bytes past the end, into the slack.
    static std::uint8_t* copy_match(std::uint8_t* out, std::size_t distance, std::size_t length)
    {
        // With a distance of 8 or more, each 8-byte copy reads bytes that are already final.
        // Distance 1 repeats one byte, and distances 2-7 copy byte by byte so that freshly written
        // bytes repeat the pattern.
        const std::uint8_t* from = out - distance;
        std::uint8_t* end = out + length;
        if (distance >= 8) {
            do {
                std::memcpy(out, from, 8);
                out += 8;
                from += 8;
            } while (out < end);
        } else if (distance == 1) {
            std::memset(out, *from, length);
        } else {
            while (out < end)
                *out++ = *from++;
        }
        return end;
    }

    // Decodes symbols into the piece until it fills, the block ends or an error occurs. A match
    // cut off at the end of the last piece is finished first.
    Result<void> decode_symbols()
    {
        std::uint8_t* const base = m_buffer.get();
        std::uint8_t* out = base + m_position;
        std::uint8_t* const out_end = base + m_limit;
        if (m_match_remaining > 0) {
            std::size_t count = std::min<std::size_t>(m_match_remaining, static_cast<std::size_t>(out_end - out));
            out = copy_match(out, m_match_distance, count);
            m_match_remaining -= count;
            if (m_match_remaining > 0) {
                m_position = static_cast<std::size_t>(out - base);
                return {};
            }
        }
        const std::uint32_t* const litlen = m_litlen;
        const std::uint32_t* const distances = m_distance;
        // A local copy of the reader is used in the loop and written back by finish, and around
        // slow_refill, which works on the member.
        BitReader reader = m_reader;
        auto refill = [&] {
            if (reader.in_end - reader.in >= 8) {
                reader.fast_refill();
            } else {
                m_reader = reader;
                slow_refill();
                reader = m_reader;
            }
        };
        auto finish = [&](State state) {
            m_reader = reader;
            m_position = static_cast<std::size_t>(out - base);
            m_state = state;
        };

        while (out < out_end) {
            // 32 bits cover the longest literal/length code plus its extra bits, 15 + 16 = 31; the
            // distance refills again below.
            if (reader.count < 32)
                refill();
            if (reader.overran()) {
                finish(State::kHuffman);
                return failure();
            }
            // The low 11 bits index the root. A subtable entry consumes those bits and indexes its
            // subtable with the next ones.
            std::uint32_t entry = litlen[reader.bits & ((1u << kLitLenRootBits) - 1)];
            if (entry_kind(entry) == kSubtable) {
                reader.bits >>= kLitLenRootBits;
                reader.count -= kLitLenRootBits;
                entry = litlen[entry_value(entry) + (reader.bits & ((1u << entry_extra(entry)) - 1))];
            }
            reader.bits >>= entry_length(entry);
            reader.count -= entry_length(entry);
            unsigned kind = entry_kind(entry);
            if (kind == kLiteral) {
                *out++ = static_cast<std::uint8_t>(entry_value(entry));
                continue;
            }
            if (kind != kLengthOrDistance) {
                if (kind == kEndOfBlock) {
                    finish(m_final_block ? State::kDone : State::kBlockHeader);
                    return reader.overran() ? failure() : Result<void>();
                }
                finish(State::kHuffman);
                return corrupt("invalid literal/length code");
            }
            unsigned extra = entry_extra(entry);
            // Example: code 285 has base 3 and 16 extra bits, so extra bits of 0xFFFF give a
            // length of 65538.
            std::size_t length = entry_value(entry) + (reader.bits & ((std::uint64_t { 1 } << extra) - 1));
            reader.bits >>= extra;
            reader.count -= extra;

            // A distance takes up to 15 code bits plus 14 extra bits, 29 in all.
            if (reader.count < 32)
                refill();
            entry = distances[reader.bits & ((1u << kDistanceRootBits) - 1)];
            if (entry_kind(entry) == kSubtable) {
                reader.bits >>= kDistanceRootBits;
                reader.count -= kDistanceRootBits;
                entry = distances[entry_value(entry) + (reader.bits & ((1u << entry_extra(entry)) - 1))];
            }
            // A distance slot stays invalid when the distance set is incomplete or has no codes.
            if (entry_kind(entry) != kLengthOrDistance) {
                finish(State::kHuffman);
                return corrupt("invalid distance code");
            }
            reader.bits >>= entry_length(entry);
            reader.count -= entry_length(entry);
            extra = entry_extra(entry);
            std::size_t distance = entry_value(entry) + (reader.bits & ((std::uint64_t { 1 } << extra) - 1));
            reader.bits >>= extra;
            reader.count -= extra;
            // A distance may reach into the history kept by the slide, but not before the start of
            // the buffer.
            if (distance > static_cast<std::size_t>(out - base)) {
                finish(State::kHuffman);
                return corrupt("invalid distance too far back");
            }
            std::size_t room = static_cast<std::size_t>(out_end - out);
            // A match longer than the room left is cut. The rest is kept in m_match_remaining and
            // m_match_distance and written at the start of the next call.
            if (length > room) {
                m_match_remaining = length - room;
                m_match_distance = distance;
                length = room;
            }
            out = copy_match(out, distance, length);
        }
        // The piece is full; the state stays Huffman so the next call continues this block.
        finish(State::kHuffman);
        return {};
    }

    // Holds the 64 KiB window, one piece and kSlack bytes for word-wise copies.
    std::unique_ptr<std::uint8_t[]> m_buffer;
    BitReader m_reader;
    CompressedSource* m_source { nullptr };
    std::optional<Error> m_source_error;
    State m_state { State::kBlockHeader };
    bool m_final_block { false };
    std::size_t m_position { 0 };
    std::size_t m_limit { 0 }; // where the current piece must end
    std::uint32_t m_stored_remaining { 0 };
    std::size_t m_match_remaining { 0 };
    std::size_t m_match_distance { 0 };
    // Point at either the fixed or the dynamic tables, as chosen by the current block's header.
    const std::uint32_t* m_litlen { nullptr };
    const std::uint32_t* m_distance { nullptr };
    std::uint32_t m_fixed_litlen[kLitLenTableSize];
    std::uint32_t m_fixed_distance[kDistanceTableSize];
    std::uint32_t m_dynamic_litlen[kLitLenTableSize];
    std::uint32_t m_dynamic_distance[kDistanceTableSize];
    std::uint32_t m_precode[kPrecodeTableSize];
};

} // namespace

// The fixed tables are ready on return; start() must run before each stream.
std::unique_ptr<Decoder> make_deflate64_decoder()
{
    return std::make_unique<Deflate64Decoder>();
}

} // namespace trelvo::zip
