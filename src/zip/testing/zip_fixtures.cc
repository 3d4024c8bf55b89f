/*
 * Builds test archives in two ways. Real archivers run as child processes through run_tool, with
 * stdin tied to /dev/null, their log discarded and a half-hour limit; archiver_cases pairs each
 * name with a lambda that drives one of them. build_zip writes the zip layout by hand from
 * RawEntry values, so a test can set any checksum, size, flag or offset; tool_container feeds it
 * xz or zstd output. sample_content supplies reproducible input, since the same size and seed give
 * the same bytes.
 */
#include "zip/testing/zip_fixtures.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "testing/child_process.h"

namespace trelvo::zip::testing {

namespace {

// Tools run as long as they take (a benchmark packs 64 MiB); the limit ends only one
// that hangs.
constexpr auto kToolTimeLimit = std::chrono::minutes(30);

// In the child: the tool reads /dev/null, so that a question it asks is answered by
// the end of its input instead of waiting.
void read_nothing()
{
    // Without a usable stdin the child ends with status 126, which run_tool counts as failure.
    // _exit leaves the parent's exit handlers and stdio buffers alone.
    int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0)
        ::_exit(126);
    // If /dev/null already sits on descriptor 0, closing it would close stdin itself.
    if (nothing != STDIN_FILENO)
        ::close(nothing);
}

// Writes the low 16 bits, least significant byte first; higher bits are dropped, so a length above
// 65535 keeps only its low 16 bits.
void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// put32(out, 0x11223344) appends 44 33 22 11: low half first, each half little-endian.
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The low 32 bits go first, matching the little-endian 64-bit fields of the ZIP64 extra field.
void put64(std::string& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

} // namespace

bool run_tool(const std::vector<std::string>& argv, const std::string& directory)
{
    // The child's log goes to /dev/null, so tool output never reaches the test log.
    trelvo::testing::ChildSetup discarded;
    discarded.log_path = "/dev/null";
    // argv.front() names the program, and read_nothing runs in the child before the tool does.
    auto tool = trelvo::testing::start_program({ argv.front(), argv, {}, directory }, discarded, read_nothing);
    // Any nonzero status, including the 126 from read_nothing, counts as failure.
    return tool.wait(kToolTimeLimit).exit_status == 0;
}

std::string sample_content(std::size_t size, std::uint32_t seed)
{
    // Short tokens mixing words, markup, code punctuation, newlines and indents, so the output
    // looks like source text.
    static constexpr const char* kWords[] = { "trelvo", "bundle", "index", "window", "launcher", "storage", "frame",
        "server", "request", "deflate", "archive", "entry", "name", "record", "listing", "import", "<div>", "</div>",
        "function", "return", "const", "let", "=>", "{", "}", ";", "\n", "  " };
    std::string out;
    out.reserve(size + 64);
    // For seed 0 the +1 gives state 1, since xorshift keeps a zero state at zero forever.
    std::uint32_t state = seed * 2654435761u + 1;
    // A 32-bit xorshift step with shifts 13, 17 and 5; each call advances the captured state.
    auto random = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    while (out.size() < size) {
        std::uint32_t choice = random() % 16;
        // Choices 0 to 10 pick a word (11 in 16). The first 70000 bytes are words only, which
        // keeps the farthest repeat, 64999 back, inside the text built so far.
        if (choice < 11 || out.size() < 70000) {
            out += kWords[random() % std::size(kWords)];
            out += ' ';
        } else if (choice < 13) {
            // Choices 11 and 12 add 24 bytes of noise that compress poorly.
            for (int i = 0; i < 24; ++i)
                out += static_cast<char>(random() & 0xFF);
        } else {
            // A repeat from 33 to 65 KiB back: only a 64 KiB window reaches it.
            std::size_t distance = 33000 + random() % 32000;
            // Lengths from 200 to 3199 stay below the shortest distance of 33000, so every copied
            // byte existed before this repeat began.
            std::size_t length = 200 + random() % 3000;
            std::size_t from = out.size() - distance;
            for (std::size_t i = 0; i < length; ++i)
                out += out[from + i];
        }
    }
    // The last addition can overshoot by up to 3199 bytes; resize trims the result to exactly
    // size.
    out.resize(size);
    return out;
}

std::uint32_t crc32_of(const std::string& bytes)
{
    // zlib's crc32 seeded with 0, the checksum the zip headers carry.
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The method stays 0 (stored), and the size equals the data size because the data is the content
// itself.
RawEntry stored_entry(std::string name, std::string content)
{
    RawEntry entry;
    entry.name = std::move(name);
    entry.crc32 = crc32_of(content);
    entry.size = content.size();
    entry.data = std::move(content);
    return entry;
}

// The checksum and size describe the uncompressed content, while data holds the compressed bytes
// that the builder writes unchanged.
RawEntry compressed_entry(std::string name, std::uint16_t method, std::string data, const std::string& content)
{
    RawEntry entry;
    entry.name = std::move(name);
    entry.method = method;
    entry.crc32 = crc32_of(content);
    entry.size = content.size();
    entry.data = std::move(data);
    return entry;
}

// Local headers and data go into out as entries are visited, while central records collect in
// directory, which follows the last entry with the end record after it. A stored "a.txt" of 3
// bytes takes 30+5+3=38 bytes, so the next entry's offset is 38.
std::string build_zip(const std::vector<RawEntry>& entries, const std::string& comment)
{
    std::string out;
    std::string directory;
    for (const auto& entry : entries) {
        // Without local_header_at, the header starts at the current end of out; with it, the
        // offset is only recorded and later offsets do not move.
        std::uint64_t offset = entry.local_header_at.value_or(out.size());
        std::string extra;
        // The ZIP64 extra field is header ID 1 and data size 24, for the three 8-byte values:
        // uncompressed size, compressed size and local header offset. The same extra goes into
        // both headers.
        if (entry.zip64) {
            put16(extra, 1);
            put16(extra, 24);
            put64(extra, entry.size);
            put64(extra, entry.data.size());
            put64(extra, offset);
        }
        // ZIP64 entries put 0xFFFFFFFF in the 32-bit fields so the values come from the extra
        // field; other entries keep only the low 32 bits.
        std::uint32_t small_size = entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.size);
        std::uint32_t small_compressed = entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(entry.data.size());
        std::uint32_t small_offset = entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset);

        if (!entry.local_header_at) {
            put32(out, 0x04034b50);
            put16(out, entry.zip64 ? 45 : 20);
            put16(out, entry.flags);
            put16(out, entry.method);
            // The modification time and date are both zero.
            put32(out, 0);
            put32(out, entry.crc32);
            put32(out, small_compressed);
            put32(out, small_size);
            put16(out, static_cast<std::uint32_t>(entry.name.size()));
            put16(out, static_cast<std::uint32_t>(extra.size()));
            out += entry.name;
            out += extra;
            out += entry.data;
        }

        put32(directory, 0x02014b50);
        // This is the version made by; the rest of the central record follows the local header's
        // fields, for a fixed part of 46 bytes before the name.
        put16(directory, 3 << 8 | 63);
        put16(directory, entry.zip64 ? 45 : 20);
        put16(directory, entry.flags);
        put16(directory, entry.method);
        put32(directory, 0);
        put32(directory, entry.crc32);
        put32(directory, small_compressed);
        put32(directory, small_size);
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, static_cast<std::uint32_t>(extra.size()));
        // The file comment length, disk number and internal attributes are zero;
        // external_attributes follows as given.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, entry.external_attributes);
        put32(directory, small_offset);
        directory += entry.name;
        directory += extra;
    }
    // The directory begins right after the last entry's data, and the end record stores this
    // offset.
    std::uint64_t directory_offset = out.size();
    out += directory;
    // Only the classic 22-byte end record is written, so the entry counts and the directory size
    // and offset keep only their low 16 and 32 bits.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, static_cast<std::uint32_t>(directory_offset));
    // The comment length comes next, and the comment is the last bytes of the archive.
    put16(out, static_cast<std::uint32_t>(comment.size()));
    out += comment;
    return out;
}

namespace {

// A file that cannot be opened yields an empty string, because a failed stream inserts nothing.
std::string read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Truncates any existing file; returns false when opening or writing failed.
bool write_whole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Appends the names after the fixed arguments of a copy of argv.
std::vector<std::string> with_names(std::vector<std::string> argv, const std::vector<std::string>& names)
{
    argv.insert(argv.end(), names.begin(), names.end());
    return argv;
}

bool info_zip(const std::string& root, const std::vector<std::string>& names, const std::string& out,
    std::vector<std::string> options)
{
    // The command is zip -q -r, the options, the archive and then the names, run inside root so
    // stored names stay relative.
    std::vector<std::string> argv { "zip", "-q", "-r" };
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out);
    return run_tool(with_names(argv, names), root);
}

bool seven_zip(
    const std::string& root, const std::vector<std::string>& names, const std::string& out, const std::string& method)
{
    // 7z a -tzip, with -mm choosing the zip method by name.
    return run_tool(with_names({ "7z", "a", "-tzip", "-mm=" + method, out }, names), root);
}

// Compresses each named file with a command-line tool into a container of our own.
bool tool_container(const std::string& root, const std::vector<std::string>& names, const std::string& out,
    std::uint16_t method, const std::vector<std::string>& tool, const std::string& suffix)
{
    std::vector<RawEntry> entries;
    // Each name's content is copied to this scratch file beside out, compressed to work+suffix and
    // read back, then both files are removed.
    std::string work = out + ".work";
    for (const auto& name : names) {
        std::string content = read_whole(root + "/" + name);
        if (!write_whole(work, content))
            return false;
        std::vector<std::string> argv = tool;
        argv.push_back(work);
        // Runs in the default directory ".", where out and work are resolved as given.
        if (!run_tool(argv))
            return false;
        // The tool's output becomes the entry's data, while the checksum and size come from the
        // original content.
        entries.push_back(compressed_entry(name, method, read_whole(work + suffix), content));
        ::unlink((work + suffix).c_str());
        ::unlink(work.c_str());
    }
    // The container is written only after every name succeeded; an earlier failure returns at
    // once, before removing that name's scratch files.
    return write_whole(out, build_zip(entries));
}

} // namespace

bool python_zipfile(
    const std::string& root, const std::vector<std::string>& names, const std::string& out, const std::string& method)
{
    // method is pasted after "zipfile.", so it must name one of the module's constants, such as
    // ZIP_LZMA.
    std::string script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile."
        + method
        + ") as z:\n"
          "    z.comment = b'made by zipfile'\n"
          "    for name in sys.argv[2:]:\n"
          "        z.write(name)\n";
    // Under python3 -c, sys.argv[1] is out and the names follow. The script runs in root, so
    // z.write stores relative names.
    return run_tool(with_names({ "python3", "-c", script, out }, names), root);
}

const std::vector<ArchiverCase>& archiver_cases()
{
    using Names = std::vector<std::string>;
    // Built once on the first call; later calls return the same vector.
    static const std::vector<ArchiverCase> cases = {
        { "InfoZipStored",
            [](auto& root, const Names& names, auto& out) { return info_zip(root, names, out, { "-0" }); } },
        { "InfoZipDeflate",
            [](auto& root, const Names& names, auto& out) { return info_zip(root, names, out, { "-9" }); } },
        { "InfoZipBzip2",
            [](auto& root, const Names& names, auto& out) {
                // -Z bzip2 selects the bzip2 method; the next two cases force data descriptors
                // with -fd and ZIP64 fields with -fz.
                return info_zip(root, names, out, { "-Z", "bzip2" });
            } },
        { "InfoZipDataDescriptors",
            [](auto& root, const Names& names, auto& out) { return info_zip(root, names, out, { "-fd" }); } },
        { "InfoZipZip64",
            [](auto& root, const Names& names, auto& out) { return info_zip(root, names, out, { "-fz" }); } },
        { "BsdtarDeflate",
            [](auto& root, const Names& names, auto& out) {
                // libarchive streams every file entry and follows its data with a descriptor.
                return run_tool(with_names({ "bsdtar", "-cf", out, "--format", "zip" }, names), root);
            } },
        { "SevenZipDeflate64",
            [](auto& root, const Names& names, auto& out) { return seven_zip(root, names, out, "Deflate64"); } },
        { "SevenZipLzma",
            [](auto& root, const Names& names, auto& out) { return seven_zip(root, names, out, "LZMA"); } },
        { "PythonLzma",
            [](auto& root, const Names& names, auto& out) { return python_zipfile(root, names, out, "ZIP_LZMA"); } },
        { "PythonBzip2",
            [](auto& root, const Names& names, auto& out) { return python_zipfile(root, names, out, "ZIP_BZIP2"); } },
        { "PythonDeflate",
            [](auto& root, const Names& names, auto& out) {
                return python_zipfile(root, names, out, "ZIP_DEFLATED");
            } },
        { "Xz",
            [](auto& root, const Names& names, auto& out) {
                // xz -k -f keeps the input and overwrites an old .xz file, and method 95 marks the
                // entries as XZ.
                return tool_container(root, names, out, 95, { "xz", "-k", "-f" }, ".xz");
            } },
        { "Zstandard",
            [](auto& root, const Names& names, auto& out) {
                // zstd runs quietly at level 19, keeping its input and overwriting old output, and
                // the container records method 93.
                return tool_container(root, names, out, 93, { "zstd", "-q", "-f", "-k", "-19" }, ".zst");
            } },
        { "SelfExtractingStub",
            [](auto& root, const Names& names, auto& out) {
                // Data before the archive moves every offset; Info-ZIP's offsets then point short.
                return info_zip(root, names, out + ".plain", { "-6" })
                    && write_whole(out, std::string(5000, '#') + read_whole(out + ".plain"));
            } },
    };
    return cases;
}

} // namespace trelvo::zip::testing
