/*
 * Tests the zip reader end to end. Archives made by external tools, or assembled byte by byte with
 * build_zip, are written to temporary directories, then opened and read through helpers such as
 * read_archive and read_all. Parameterised suites run each archiver case against one shared sample
 * tree. Further suites cover a table of damaged entries with the exact read error and a table of
 * files that must fail to open with the exact message. Standalone tests cover the archive comment,
 * a large Deflate64 entry, encryption, an undecoded method, an unreadable file, zero-length
 * entries, reordered central records, an empty archive and Zip64 fields.
 */
#include "zip/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <memory>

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

// Little-endian read from a string. Each byte is cast to uint8 first so that bytes above 0x7f do
// not sign-extend. Bytes 0x34, 0x12 give 0x1234.
std::uint32_t load_u16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

std::uint32_t load_u32(const std::string& bytes, std::size_t at)
{
    // The high half is shifted by 16 and joined to the low half, so four bytes 0x78 0x56 0x34 0x12
    // give 0x12345678.
    return load_u16(bytes, at) | load_u16(bytes, at + 2) << 16;
}

// The bundle every archiver packs: a small page, a large entry that spans many
// pieces, an empty file and a nested directory.
class SampleTree {
public:
    // The directories must exist before the files are written into them.
    SampleTree()
    {
        ::mkdir((m_dir / "tree").c_str(), 0777);
        ::mkdir((m_dir / "tree/data").c_str(), 0777);
        m_files = {
            { "index.html", "<!doctype html><title>sample</title>\n" },
            { "data/big.txt", sample_content(900 * 1024, 7) },
            { "data/empty.txt", "" },
        };
        // The map keys are paths relative to tree/, which is also how they are named inside the
        // archives.
        for (const auto& [name, content] : m_files)
            write_file(m_dir / ("tree/" + name), content);
    }
    std::string root() const { return m_dir / "tree"; }
    const std::map<std::string, std::string>& files() const { return m_files; }
    // Taken from the map, so the names come out sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        for (const auto& file : m_files)
            names.push_back(file.first);
        return names;
    }

private:
    ScopedTempDir m_dir;
    std::map<std::string, std::string> m_files;
};

class ArchiveMethodTest : public ::testing::TestWithParam<ArchiverCase> {
protected:
    // One tree is built for the whole suite and shared by every archiver case; each test still
    // gets its own m_dir for the archive.
    static void SetUpTestSuite() { s_tree = new SampleTree; }
    static void TearDownTestSuite()
    {
        delete s_tree;
        s_tree = nullptr;
    }
    static SampleTree* s_tree;
    ScopedTempDir m_dir;
};

SampleTree* ArchiveMethodTest::s_tree = nullptr;

TEST_P(ArchiveMethodTest, ReadsEveryFileExactly)
{
    std::string path = m_dir / "bundle.zip";
    // The archiver case packs the tree's files, named relative to root(), into bundle.zip.
    ASSERT_TRUE(GetParam().make(s_tree->root(), s_tree->names(), path)) << "the archiver failed";
    auto contents = read_archive(path);
    for (const auto& [name, content] : s_tree->files()) {
        ASSERT_TRUE(contents.contains(name)) << name;
        EXPECT_TRUE(contents[name] == content) << name << " differs";
    }
    // Reverse check: nothing else may come out except the directory record "data/", which
    // read_archive reports as "<dir>".
    for (const auto& [name, content] : contents)
        EXPECT_TRUE(s_tree->files().contains(name) || (name == "data/" && content == "<dir>")) << name;
}

// Each case's name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Methods, ArchiveMethodTest, ::testing::ValuesIn(archiver_cases()),
    [](const auto& info) { return info.param.name; });

TEST(ArchiveTest, ReadsTheArchiveComment)
{
    SampleTree tree;
    ScopedTempDir dir;
    ASSERT_TRUE(python_zipfile(tree.root(), tree.names(), dir / "c.zip", "ZIP_STORED"));
    auto archive = open_archive(dir / "c.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    EXPECT_EQ(archive->directory().comment, "made by zipfile");
    // Three is the sample tree's file count, so this archive holds no directory record.
    EXPECT_EQ(archive->entry_count(), 3u);
}

// True when zlib's raw inflate refuses the data: a stream that uses Deflate64's
// distance codes 30 and 31 (its 64 KiB window) is no Deflate stream.
bool zlib_refuses(const std::string& data)
{
    z_stream stream {};
    // Negative window bits select raw Deflate with no zlib header, as zip entries store it.
    inflateInit2(&stream, -MAX_WBITS);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    // The 1 MiB output buffer is reused and discarded on each pass. The loop stops at stream end,
    // an error, or when no progress can be made.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
    }
    inflateEnd(&stream);
    return status == Z_DATA_ERROR;
}

// A Deflate64 entry of several MiB whose repeats lie up to 64 KiB back, streamed in
// pieces of bounded size.
TEST(ArchiveTest, StreamsALargeDeflate64EntryInBoundedPieces)
{
    ScopedTempDir dir;
    // Over 6 MiB, and 123 bytes past a round size, so the content ends partway through a piece.
    std::string content = sample_content(6 * 1024 * 1024 + 123, 99);
    write_file(dir / "large.bin", content);
    ASSERT_TRUE(run_tool({ "7z", "a", "-tzip", "-mm=Deflate64", "large.zip", "large.bin" }, dir.path()));
    std::string zip = read_file(dir / "large.zip");
    // The local header is 30 fixed bytes plus the name length at offset 26 and the extra length at
    // offset 28. For "large.bin" with no extra field, the data starts at 39. Offset 18 holds the
    // compressed size.
    std::size_t data_at = 30 + load_u16(zip, 26) + load_u16(zip, 28);
    // Makes sure the stream really uses distances only Deflate64 allows, so the test exercises
    // them.
    EXPECT_TRUE(zlib_refuses(zip.substr(data_at, load_u32(zip, 18)))) << "7-Zip wrote no 64 KiB distances";

    auto archive = open_archive(dir / "large.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    auto entry = archive->open_entry(0);
    ASSERT_TRUE(entry) << entry.error_text();
    std::size_t largest_piece = 0;
    std::string read = read_all(*entry, nullptr, &largest_piece);
    EXPECT_EQ(read.size(), content.size());
    EXPECT_TRUE(read == content);
    // Pieces stay bounded at 256 KiB even though the entry is several MiB long.
    EXPECT_LE(largest_piece, 256u * 1024);
    EXPECT_GT(largest_piece, 0u);
}

TEST(ArchiveTest, RefusesAnEncryptedEntryWhenOpeningIt)
{
    ScopedTempDir dir;
    write_file(dir / "index.html", "<p>secret</p>");
    write_file(dir / "a.txt", "plain");
    // The first call creates x.zip with a.txt in the clear, and the second adds index.html with a
    // password. So entry 0 is plain and entry 1 is encrypted.
    ASSERT_TRUE(run_tool({ "zip", "-q", "x.zip", "a.txt" }, dir.path()));
    ASSERT_TRUE(run_tool({ "zip", "-q", "-P", "pw", "x.zip", "index.html" }, dir.path()));
    auto archive = open_archive(dir / "x.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    auto first = archive->open_entry(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(read_all(*first), "plain");
    auto second = archive->open_entry(1);
    // The archive itself opens; the refusal comes only when the encrypted entry is opened.
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error_text(), "unsupported Zip archive: Password required to decrypt file");
}

TEST(ArchiveTest, RefusesAMethodItDoesNotDecode)
{
    ScopedTempDir dir;
    write_file(dir / "a.txt", sample_content(5000, 3));
    // PPMd is zip method 98, which make_decoder has no decoder for.
    ASSERT_TRUE(run_tool({ "7z", "a", "-tzip", "-mm=PPMd", "p.zip", "a.txt" }, dir.path()));
    auto archive = open_archive(dir / "p.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    auto entry = archive->open_entry(0);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error_text(), "unsupported Zip archive: compression method 98 is not supported");
}

struct DamageCase {
    std::string name;
    std::vector<RawEntry> entries;
    std::string expected_error;
};

RawEntry with(RawEntry entry, const std::function<void(RawEntry&)>& change)
{
    // Changes a copy, so a base entry can be varied inline inside a table.
    change(entry);
    return entry;
}

// Raw Deflate data of `content`, cut to `keep` bytes when given.
std::string raw_deflate(const std::string& content, std::size_t keep = std::string::npos)
{
    z_stream stream {};
    // Level 6, raw stream, 8 as memLevel. deflateBound sizes the output so that one Z_FINISH call
    // completes.
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out.substr(0, keep);
}

// Each case is a one-entry archive that opens fine and fails only while being read. For stored
// "hello", crc32 ^= 1 changes the checksum, a recorded size of 6 ends a byte short, and a size of
// 4 is exceeded by the first 5-byte piece. Cut Deflate data runs out of input before the stream
// ends.
const std::vector<DamageCase> kDamageCases = {
    { "WrongChecksum", { with(stored_entry("a.txt", "hello"), [](RawEntry& e) { e.crc32 ^= 1; }) },
        "invalid Zip archive: CRC-32 mismatch" },
    { "RecordedSizeTooLarge", { with(stored_entry("a.txt", "hello"), [](RawEntry& e) { e.size = 6; }) },
        "invalid Zip archive: the entry is shorter than its recorded size" },
    { "RecordedSizeTooSmall", { with(stored_entry("a.txt", "hello"), [](RawEntry& e) { e.size = 4; }) },
        "invalid Zip archive: the entry is longer than its recorded size" },
    { "NotDeflateData", { compressed_entry("a.txt", method::kDeflate, "\xff\xff\xff\xff", "x") },
        "invalid Zip archive: Deflate data is corrupt: invalid block type" },
    { "CutSmallDeflateData",
        { compressed_entry(
            "a.txt", method::kDeflate, raw_deflate(sample_content(9000, 1), 100), sample_content(9000, 1)) },
        "invalid Zip archive: compressed data ends too early" },
    { "CutLargeDeflateData",
        { compressed_entry(
            "a.txt", method::kDeflate, raw_deflate(sample_content(900000, 1), 20000), sample_content(900000, 1)) },
        "invalid Zip archive: compressed data ends too early" },
    { "SmallDeflateLongerThanRecorded",
        { with(compressed_entry("a.txt", method::kDeflate, raw_deflate("twelve bytes"), "twelve bytes"),
            [](RawEntry& e) { e.size = 6; }) },
        "invalid Zip archive: the entry is longer than its recorded size" },
    { "NotDeflate64Data", { compressed_entry("a.txt", method::kDeflate64, "\xff\xff\xff\xff", "x") },
        "invalid Zip archive: Deflate64 data is corrupt: invalid block type" },
    { "CutDeflate64Data", { compressed_entry("a.txt", method::kDeflate64, "\x04", "x") },
        "invalid Zip archive: compressed data ends too early" },
    { "NotBzip2Data", { compressed_entry("a.txt", method::kBzip2, "BZh9 nonsense", "x") },
        "invalid Zip archive: bzip2 data is corrupt: damaged block" },
    { "NotXzData", { compressed_entry("a.txt", method::kXz, "not xz at all", "x") },
        "invalid Zip archive: XZ data is corrupt: not a recognised stream" },
    { "NotZstandardData", { compressed_entry("a.txt", method::kZstandard, "not zstd", "x") },
        "invalid Zip archive: Zstandard data is corrupt: Unknown frame descriptor" },
    { "EmptyLzmaData", { compressed_entry("a.txt", method::kLzma, "", "x") },
        "invalid Zip archive: compressed data ends too early" },
};

class ArchiveDamageTest : public ::testing::TestWithParam<DamageCase> { };

TEST_P(ArchiveDamageTest, ReadingFailsWithTheReason)
{
    ScopedTempDir dir;
    // build_zip assembles the archive byte by byte, so the records can say what the data does not.
    write_file(dir / "d.zip", build_zip(GetParam().entries));
    auto archive = open_archive(dir / "d.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    auto entry = archive->open_entry(0);
    ASSERT_TRUE(entry) << entry.error_text();
    std::string error;
    // read_all stores the first read error in `error` and stops there.
    read_all(*entry, &error);
    EXPECT_EQ(error, GetParam().expected_error);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, ArchiveDamageTest, ::testing::ValuesIn(kDamageCases), [](const auto& info) { return info.param.name; });

struct OpenFailureCase {
    std::string name;
    std::function<std::string()> bytes;
    std::string expected_error;
};

const std::vector<OpenFailureCase> kOpenFailureCases = {
    { "EmptyFile", [] { return std::string(); },
        "invalid Zip archive: could not find the end of the central directory" },
    { "NotAZip", [] { return std::string("<html>this is no archive</html>"); },
        "invalid Zip archive: could not find the end of the central directory" },
    { "TruncatedArchive",
        [] {
            std::string zip = build_zip({ stored_entry("index.html", sample_content(4000, 1)) });
            // Cutting 30 bytes removes the 22-byte end record and 8 bytes of the central record,
            // so no end record can be found.
            return zip.substr(0, zip.size() - 30);
        },
        "invalid Zip archive: could not find the end of the central directory" },
    { "DirectoryCutShort",
        [] {
            std::string zip = build_zip({ stored_entry("index.html", "x") });
            // Removes the last 10 bytes of the central record but keeps the 22-byte end record,
            // which now points past the bytes that remain.
            return zip.substr(0, zip.size() - 22 - 10) + zip.substr(zip.size() - 22);
        },
        "invalid Zip archive: the central directory lies outside the file" },
    // 48 central records for one local entry: its data would be extracted 48 times.
    { "EntriesShareOneLocalEntry",
        [] {
            // The copies get new names but keep local_header_at 0, so 48 central records point at
            // one local entry.
            std::vector<RawEntry> entries { stored_entry("index.html", sample_content(8192, 3)) };
            for (int i = 1; i < 48; ++i) {
                entries.push_back(with(entries[0], [i](RawEntry& e) {
                    e.name = "copy" + std::to_string(i) + ".html";
                    e.local_header_at = 0;
                }));
            }
            return build_zip(entries);
        },
        "invalid Zip archive: several entries share one local file header" },
    { "AnEntryStartsInsideTheDataOfAnother",
        [] {
            // b's local header and data are stored inside a's data, after "four".
            std::string b_local = build_zip({ stored_entry("b", "inner") }).substr(0, 30 + 1 + 5);
            // b_local is 36 bytes: the 30-byte header, the name "b" and "inner". a's data starts
            // at 30+1 = 31, so after "four" b's header sits at 35, which is 30+1+4.
            return build_zip({ stored_entry("a", "four" + b_local + "tail"),
                with(stored_entry("b", "inner"), [](RawEntry& e) { e.local_header_at = 30 + 1 + 4; }) });
        },
        "invalid Zip archive: an entry overlaps the entry that follows it in the file" },
    { "AnEntryStartsInsideTheLocalHeaderOfAnother",
        [] {
            // Offset 10 falls inside a's 30-byte local header.
            return build_zip(
                { stored_entry("a", "x"), with(stored_entry("b", "y"), [](RawEntry& e) { e.local_header_at = 10; }) });
        },
        "invalid Zip archive: an entry overlaps the entry that follows it in the file" },
    { "NoRoomForADataDescriptor",
        [] {
            // Flag bit 3 says a data descriptor follows a's data, but b's header starts right
            // after that data, leaving no room.
            return build_zip(
                { with(stored_entry("a", "x"), [](RawEntry& e) { e.flags = 1 << 3; }), stored_entry("b", "y") });
        },
        "invalid Zip archive: an entry overlaps the entry that follows it in the file" },
    { "MultiDisk",
        [] {
            std::string zip = build_zip({ stored_entry("index.html", "x") });
            // Byte 4 of the end record is its disk number; 1 marks a multi-disk archive.
            zip[zip.size() - 22 + 4] = 1;
            return zip;
        },
        "unsupported Zip archive: archives spanning several disks are not supported" },
};

class ArchiveOpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> { };

TEST_P(ArchiveOpenFailureTest, OpeningFailsWithTheReason)
{
    ScopedTempDir dir;
    write_file(dir / "bad.zip", GetParam().bytes());
    auto archive = open_archive(dir / "bad.zip");
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error_text(), GetParam().expected_error);
}

INSTANTIATE_TEST_SUITE_P(OpenFailures, ArchiveOpenFailureTest, ::testing::ValuesIn(kOpenFailureCases),
    [](const auto& info) { return info.param.name; });

TEST(ArchiveTest, AFileThatCannotBeReadIsAnInputOutputError)
{
    ScopedTempDir dir;
    // Opening the temp directory itself gives a descriptor whose reads fail with EISDIR, which is
    // 21 on Linux.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto archive = Archive::open(Fd(fd));
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error_text(), "i/o error: Is a directory (os error 21)");
}

TEST(ArchiveTest, AnEntryWhoseDataRunsPastTheFileIsDamage)
{
    ScopedTempDir dir;
    std::string zip = build_zip({ stored_entry("a.txt", "hello") });
    // The recorded compressed size in the central directory grows past the file.
    std::size_t central = zip.find("PK\x01\x02");
    // Offset 20 of the central record is the compressed size. Here the data starts at 30+5 = 35 in
    // a 40+51+22 = 113-byte file, and 100 bytes would need 78 more than are there.
    zip[central + 20] = 100;
    write_file(dir / "z.zip", zip);
    auto archive = open_archive(dir / "z.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    auto entry = archive->open_entry(0);
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error_text(), "invalid Zip archive: the entry's data runs past the end of the file");
}

// Entries of no length still own their local headers; the central directory may list
// the entries in another order than the file holds them.
TEST(ArchiveTest, ReadsEntriesOfNoLengthAndACentralDirectoryInAnotherOrder)
{
    ScopedTempDir dir;
    std::string zip = build_zip(
        { stored_entry("d/", ""), stored_entry("empty", ""), stored_entry("e", ""), stored_entry("a.txt", "alpha") });
    // Swap the first two central records, which are 46 + 2 and 46 + 5 bytes long.
    std::size_t central = zip.find("PK\x01\x02");
    // The "d/" record is 46+2 = 48 bytes and "empty" is 46+5 = 51. The record at central+48 is
    // moved in front, and the rest from central+99 follows unchanged.
    zip = zip.substr(0, central) + zip.substr(central + 48, 51) + zip.substr(central, 48) + zip.substr(central + 99);
    write_file(dir / "z.zip", zip);
    auto archive = open_archive(dir / "z.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    // Confirms the reader keeps central directory order, not file order.
    EXPECT_EQ(archive->directory().entries[0].name, "empty");
    EXPECT_EQ(read_archive(dir / "z.zip"),
        (std::map<std::string, std::string> { { "d/", "<dir>" }, { "empty", "" }, { "e", "" }, { "a.txt", "alpha" } }));
}

TEST(ArchiveTest, ReadsAnEmptyArchive)
{
    ScopedTempDir dir;
    // With no entries, build_zip writes only the end record.
    write_file(dir / "e.zip", build_zip({}));
    auto archive = open_archive(dir / "e.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    EXPECT_EQ(archive->entry_count(), 0u);
}

TEST(ArchiveTest, ReadsZip64FieldsOfTheCentralDirectory)
{
    ScopedTempDir dir;
    RawEntry entry = stored_entry("a.txt", "sixty-four");
    // The second entry carries Zip64 fields in its central record, which the reader must decode
    // for the same content.
    entry.zip64 = true;
    write_file(dir / "z.zip", build_zip({ stored_entry("first", "1"), entry }));
    auto contents = read_archive(dir / "z.zip");
    EXPECT_EQ(contents, (std::map<std::string, std::string> { { "first", "1" }, { "a.txt", "sixty-four" } }));
}

} // namespace
} // namespace trelvo::zip
