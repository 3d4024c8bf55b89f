// Our Deflate64 inflater against 7-Zip on real data: files that every machine has
// (text, C headers, ELF binaries, gzip files, PNG images, fonts, a few bytes) packed
// by 7-Zip at several settings, read back and compared byte for byte.
#include <glob.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/scoped_temp_dir.h"
#include "zip/testing/entry_reading.h"
#include "zip/testing/zip_fixtures.h"

namespace trelvo::zip {
namespace {

using trelvo::testing::read_file;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::write_file;
using namespace trelvo::zip::testing;

// One kind of file of the corpus: the first `count` regular files, in name order, that
// match one of the patterns and whose size lies in [min_size, max_size].
struct Kind {
    const char* name;
    std::vector<const char*> patterns;
    std::uint64_t min_size;
    std::uint64_t max_size;
    std::size_t count;
};

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

const std::vector<Kind> kKinds = {
    { "text", { "/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/*" }, 16 * kKiB, 256 * kKiB, 1 },
    { "header", { "/usr/include/stdlib.h", "/usr/include/*.h" }, 32 * kKiB, 512 * kKiB, 1 },
    { "elf",
        { "/usr/lib/x86_64-linux-gnu/libstdc++.so.6.*", "/usr/lib/*/libstdc++.so.6.*", "/usr/bin/cmake", "/usr/bin/*" },
        1536 * kKiB, 6 * kMiB, 1 },
    { "small-elf", { "/usr/bin/true", "/usr/bin/*" }, 8 * kKiB, 128 * kKiB, 1 },
    { "gzip", { "/usr/share/doc/*/changelog.Debian.gz", "/usr/share/doc/*/*.gz" }, 24 * kKiB, 400 * kKiB, 2 },
    { "png", { "/usr/share/icons/*/*/*/*.png", "/usr/share/icons/*/*/*.png", "/usr/share/**/*.png" }, 8 * kKiB,
        512 * kKiB, 2 },
    { "font", { "/usr/share/fonts/truetype/*/*.ttf", "/usr/share/fonts/*/*/*.otf", "/usr/share/fonts/*/*/*" },
        64 * kKiB, 1 * kMiB, 1 },
};

struct SourceFile {
    std::string name; // the name inside the archive
    std::string content;
};

std::vector<std::string> glob_files(const char* pattern)
{
    glob_t found {};
    std::vector<std::string> paths;
    if (::glob(pattern, 0, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i)
            paths.emplace_back(found.gl_pathv[i]);
    }
    ::globfree(&found);
    return paths;
}

// The chosen files of one kind, or fewer when the machine has fewer.
std::vector<std::string> choose(const Kind& kind)
{
    std::vector<std::string> chosen;
    for (const char* pattern : kind.patterns) {
        for (const auto& path : glob_files(pattern)) {
            struct stat status { };
            if (chosen.size() == kind.count || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
                continue;
            auto size = static_cast<std::uint64_t>(status.st_size);
            if (size >= kind.min_size && size <= kind.max_size
                && std::find(chosen.begin(), chosen.end(), path) == chosen.end())
                chosen.push_back(path);
        }
    }
    return chosen;
}

std::string base_name(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The corpus: the chosen files; those under 1 MiB end to end, where packed data sits between
// text and code (7-Zip stores a file that does not shrink, but writes stored blocks
// inside a Deflate64 stream for such runs); a few bytes cut from the text; an empty file.
std::vector<SourceFile> corpus_files()
{
    std::vector<SourceFile> files;
    for (const Kind& kind : kKinds) {
        auto paths = choose(kind);
        EXPECT_FALSE(paths.empty()) << "no " << kind.name << " file on this machine";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::string name = std::string(kind.name) + "-" + std::to_string(i + 1) + "-" + base_name(paths[i]);
            files.push_back({ name, read_file(paths[i]) });
        }
    }
    if (!files.empty()) {
        std::string mixed;
        for (const auto& file : files) {
            if (file.content.size() < kMiB)
                mixed += file.content;
        }
        const std::string text = files.front().content;
        files.push_back({ "mixed.bin", std::move(mixed) });
        for (std::size_t size : { 1, 7, 300 })
            files.push_back({ "cut-" + std::to_string(size) + ".txt", text.substr(0, size) });
    }
    files.push_back({ "empty.txt", "" });
    return files;
}

// Every header right under /usr/include: one archive of many files.
std::vector<SourceFile> header_files()
{
    std::vector<SourceFile> files;
    for (const auto& path : glob_files("/usr/include/*.h")) {
        struct stat status { };
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            files.push_back({ "include/" + base_name(path), read_file(path) });
    }
    return files;
}

struct Setting {
    std::string name;
    std::vector<std::string> options;
    bool many_files { false };
};

const std::vector<Setting> kSettings = {
    { "Fastest", { "-mx=1" } },
    { "Normal", { "-mx=5" } },
    { "Ultra", { "-mx=9" } },
    { "NormalLongestMatchesFourPasses", { "-mx=5", "-mfb=257", "-mpass=4" } },
    { "FastestLongestMatches", { "-mx=1", "-mfb=257" } },
    { "ManyFilesFastest", { "-mx=1" }, true },
    { "ManyFilesUltraOnePass", { "-mx=9", "-mpass=1" }, true },
};

std::string describe(const Setting& setting)
{
    std::string text;
    for (const auto& option : setting.options)
        text += (text.empty() ? "" : " ") + option;
    return text;
}

void PrintTo(const Setting& setting, std::ostream* out)
{
    *out << setting.name;
}

class Deflate64CorpusTest : public ::testing::TestWithParam<Setting> { };

TEST_P(Deflate64CorpusTest, ReadsWhat7ZipPackedByteForByte)
{
    const Setting& setting = GetParam();
    std::vector<SourceFile> files = setting.many_files ? header_files() : corpus_files();
    std::uint64_t total = 0;
    for (const auto& file : files)
        total += file.content.size();
    if (setting.many_files) {
        ASSERT_GE(files.size(), 50u) << "too few headers for the archive of many files";
    } else {
        ASSERT_GE(files.size(), 12u) << "the corpus is too small";
        ASSERT_GE(total, 2 * kMiB) << "the corpus is too small";
    }

    ScopedTempDir dir;
    ::mkdir((dir / "tree").c_str(), 0777);
    ::mkdir((dir / "tree/include").c_str(), 0777);
    std::vector<std::string> argv = { "7z", "a", "-tzip", "-mm=Deflate64" };
    argv.insert(argv.end(), setting.options.begin(), setting.options.end());
    argv.push_back(dir / "corpus.zip");
    for (const auto& file : files) {
        write_file(dir / ("tree/" + file.name), file.content);
        argv.push_back(file.name);
    }
    ASSERT_TRUE(run_tool(argv, dir / "tree")) << "7z failed with " << describe(setting);

    std::map<std::string, std::string> contents;
    auto archive = open_archive(dir / "corpus.zip");
    ASSERT_TRUE(archive) << archive.error_text();
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        auto entry = archive->open_entry(i);
        ASSERT_TRUE(entry) << entry.error_text();
        std::string error;
        contents[entry->stored_name()] = read_all(*entry, &error);
        EXPECT_EQ(error, "") << entry->stored_name() << " with " << describe(setting);
    }
    EXPECT_EQ(contents.size(), files.size()) << describe(setting);
    for (const auto& file : files) {
        auto found = contents.find(file.name);
        if (found == contents.end()) {
            ADD_FAILURE() << file.name << " is missing with " << describe(setting);
            continue;
        }
        EXPECT_EQ(found->second.size(), file.content.size()) << file.name << " with " << describe(setting);
        EXPECT_TRUE(found->second == file.content) << file.name << " differs with " << describe(setting);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Deflate64CorpusTest, ::testing::ValuesIn(kSettings), [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo::zip
