// Our Deflate64 inflater against zlib's inflate on the same content: 7-Zip packs one
// file with each method, and the reader streams each entry over and over.
// Usage: inflate_bench <work directory> [content file]
// Without a content file the content is 64 MiB of generated sample text.
#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zip/archive.h"
#include "zip/testing/zip_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds to stream the archive's first entry to its end.
double read_once(const std::string& path, std::uint64_t& bytes)
{
    auto start = Clock::now();
    auto archive = trelvo::zip::Archive::open(trelvo::Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    if (!archive) {
        std::fprintf(stderr, "%s\n", archive.error_text().c_str());
        std::exit(1);
    }
    auto entry = archive->open_entry(0);
    if (!entry) {
        std::fprintf(stderr, "%s\n", entry.error_text().c_str());
        std::exit(1);
    }
    bytes = 0;
    for (;;) {
        auto piece = entry->read();
        if (!piece) {
            std::fprintf(stderr, "%s\n", piece.error_text().c_str());
            std::exit(1);
        }
        if (piece->empty())
            break;
        bytes += piece->size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median of five samples; a sample streams the entry again and again for at least
// half a second, so that small content is timed as well as large.
double median_speed(const std::string& path)
{
    std::vector<double> speeds;
    for (int run = 0; run < 5; ++run) {
        std::uint64_t total_bytes = 0;
        double total_seconds = 0;
        while (total_seconds < 0.5) {
            std::uint64_t bytes = 0;
            total_seconds += read_once(path, bytes);
            total_bytes += bytes;
        }
        speeds.push_back(static_cast<double>(total_bytes) / (1024.0 * 1024.0) / total_seconds);
    }
    std::sort(speeds.begin(), speeds.end());
    return speeds[2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: inflate_bench <work directory> [content file]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string content;
    if (argc > 2) {
        std::ifstream in(argv[2], std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        content = trelvo::zip::testing::sample_content(64 << 20, 2024);
    }
    std::size_t mebibytes = content.size() >> 20;
    std::ofstream(dir + "/sample.bin", std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));

    struct Method {
        const char* label;
        const char* option;
    };
    const Method methods[] = { { "Deflate64 (ours)", "-mm=Deflate64" }, { "Deflate (zlib)", "-mm=Deflate" } };
    double speeds[2] {};
    for (int i = 0; i < 2; ++i) {
        std::string archive = dir + "/" + (i == 0 ? "deflate64.zip" : "deflate.zip");
        ::unlink(archive.c_str());
        if (!trelvo::zip::testing::run_tool(
                { "7z", "a", "-tzip", methods[i].option, "-mx=5", archive, "sample.bin" }, dir)) {
            std::fprintf(stderr, "7z failed\n");
            return 1;
        }
        speeds[i] = median_speed(archive);
        std::printf("%-18s %8.1f MiB/s (median of 5 samples, %zu MiB)\n", methods[i].label, speeds[i], mebibytes);
    }
    std::printf("ratio Deflate64/zlib: %.2f (target >= 0.80)\n", speeds[0] / speeds[1]);
    return 0;
}
