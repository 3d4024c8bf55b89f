// Throughput, in bytes of the stored file per second, of fs_write_file and
// fs_read_file with the byte-array codec (the whole road from the page's text to the
// disk and back: base64 for a write as the page API sends it, the JSON array of a
// write that crossed as JSON, the JSON array of a read's answer), beside a plain
// read/write of the same file, beside nlohmann-json's generic serialisation and
// parsing of the same byte array, and the base64 codec on its own; and the
// wall-clock cost of one fs_write_file over an existing file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bench_storage.h"
#include "common/byte_codec.h"
#include "fs/fs.h"

namespace trelvo::bench {
namespace {

constexpr std::size_t kSizes[] = { 1024, 1024 * 1024, 16 * 1024 * 1024 };

void count_bytes(benchmark::State& state, std::size_t size)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

std::string json_text_of(const std::vector<uint8_t>& bytes)
{
    std::string text;
    trelvo::append_byte_array(text, bytes);
    return text;
}

// The JSON text arrives, becomes bytes and is written to the file.
void write_command(benchmark::State& state, const BenchDataDir& app, std::size_t size)
{
    const std::string text = json_text_of(sample_bytes(size));
    for (auto _ : state) {
        auto bytes = trelvo::parse_byte_array(text);
        auto written = fs::fs_write_file(app, "bench", "write.bin", *bytes);
        if (!bytes || !written)
            state.SkipWithError("write failed");
    }
    count_bytes(state, size);
}

// The base64 text arrives beside the arguments, becomes bytes and is written.
void write_command_base64(benchmark::State& state, const BenchDataDir& app, std::size_t size)
{
    std::string text;
    trelvo::append_base64(text, sample_bytes(size));
    for (auto _ : state) {
        auto bytes = trelvo::parse_base64(text);
        auto written = fs::fs_write_file(app, "bench", "write.bin", *bytes);
        if (!bytes || !written)
            state.SkipWithError("write failed");
    }
    count_bytes(state, size);
}

// fs_write_file alone, replacing the file that the previous iteration wrote.
void write_file(benchmark::State& state, const BenchDataDir& app, std::size_t size)
{
    const std::vector<uint8_t> bytes = sample_bytes(size);
    for (auto _ : state) {
        if (!fs::fs_write_file(app, "bench", "replace.bin", bytes))
            state.SkipWithError("write failed");
    }
    count_bytes(state, size);
}

// The file is read and its bytes become the JSON text of the answer.
void read_command(benchmark::State& state, const BenchDataDir& app, std::size_t size)
{
    if (!fs::fs_write_file(app, "bench", "read.bin", sample_bytes(size)))
        state.SkipWithError("setup failed");
    for (auto _ : state) {
        auto bytes = fs::fs_read_file(app, "bench", "read.bin");
        if (!bytes) {
            state.SkipWithError("read failed");
            break;
        }
        std::string answer;
        trelvo::append_byte_array(answer, *bytes);
        benchmark::DoNotOptimize(answer.data());
    }
    count_bytes(state, size);
}

void plain_write(benchmark::State& state, const BenchDataDir& app, std::size_t size)
{
    const std::vector<uint8_t> bytes = sample_bytes(size);
    const std::string path = app.stored_path("plain_write.bin");
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write failed");
        ::close(fd);
    }
    count_bytes(state, size);
}

void plain_read(benchmark::State& state, const BenchDataDir& app, std::size_t size)
{
    if (!fs::fs_write_file(app, "bench", "plain_read.bin", sample_bytes(size)))
        state.SkipWithError("setup failed");
    const std::string path = app.stored_path("plain_read.bin");
    for (auto _ : state) {
        std::vector<uint8_t> bytes(size);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::read(fd, bytes.data(), size) != static_cast<ssize_t>(size))
            state.SkipWithError("read failed");
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    count_bytes(state, size);
}

void encode_base64(benchmark::State& state, std::size_t size)
{
    const std::vector<uint8_t> bytes = sample_bytes(size);
    for (auto _ : state) {
        std::string text;
        trelvo::append_base64(text, bytes);
        benchmark::DoNotOptimize(text.data());
    }
    count_bytes(state, size);
}

void decode_base64(benchmark::State& state, std::size_t size)
{
    std::string text;
    trelvo::append_base64(text, sample_bytes(size));
    for (auto _ : state) {
        auto bytes = trelvo::parse_base64(text);
        benchmark::DoNotOptimize(bytes->data());
    }
    count_bytes(state, size);
}

void serialise_ours(benchmark::State& state, std::size_t size)
{
    const std::vector<uint8_t> bytes = sample_bytes(size);
    for (auto _ : state) {
        std::string text;
        trelvo::append_byte_array(text, bytes);
        benchmark::DoNotOptimize(text.data());
    }
    count_bytes(state, size);
}

void serialise_nlohmann(benchmark::State& state, std::size_t size)
{
    const std::vector<uint8_t> bytes = sample_bytes(size);
    for (auto _ : state) {
        std::string text = nlohmann::json(bytes).dump();
        benchmark::DoNotOptimize(text.data());
    }
    count_bytes(state, size);
}

void parse_ours(benchmark::State& state, std::size_t size)
{
    const std::string text = json_text_of(sample_bytes(size));
    for (auto _ : state) {
        auto bytes = trelvo::parse_byte_array(text);
        benchmark::DoNotOptimize(bytes->data());
    }
    count_bytes(state, size);
}

void parse_nlohmann(benchmark::State& state, std::size_t size)
{
    const std::string text = json_text_of(sample_bytes(size));
    for (auto _ : state) {
        auto bytes = nlohmann::json::parse(text).get<std::vector<uint8_t>>();
        benchmark::DoNotOptimize(bytes.data());
    }
    count_bytes(state, size);
}

// "<base>/1KiB", "<base>/1MiB", "<base>/16MiB".
std::string benchmark_name(const char* base, std::size_t size)
{
    bool mebibytes = size >= 1024 * 1024;
    std::string name = base;
    name += '/';
    name += std::to_string(mebibytes ? size / (1024 * 1024) : size / 1024);
    name += mebibytes ? "MiB" : "KiB";
    return name;
}

} // namespace
} // namespace trelvo::bench

int main(int argc, char** argv)
{
    using namespace trelvo::bench;
    BenchDataDir app;
    for (std::size_t size : kSizes) {
        auto named = [size](const char* base) { return benchmark_name(base, size); };
        // Writes wait for the disk, which processor time would not show.
        benchmark::RegisterBenchmark(named("write_command_base64").c_str(), write_command_base64, std::cref(app), size)
            ->UseRealTime();
        benchmark::RegisterBenchmark(named("write_command").c_str(), write_command, std::cref(app), size)
            ->UseRealTime();
        benchmark::RegisterBenchmark(named("write_file").c_str(), write_file, std::cref(app), size)->UseRealTime();
        benchmark::RegisterBenchmark(named("plain_write").c_str(), plain_write, std::cref(app), size)->UseRealTime();
        benchmark::RegisterBenchmark(named("read_command").c_str(), read_command, std::cref(app), size);
        benchmark::RegisterBenchmark(named("plain_read").c_str(), plain_read, std::cref(app), size);
        benchmark::RegisterBenchmark(named("serialise_ours").c_str(), serialise_ours, size);
        benchmark::RegisterBenchmark(named("serialise_nlohmann").c_str(), serialise_nlohmann, size);
        benchmark::RegisterBenchmark(named("parse_ours").c_str(), parse_ours, size);
        benchmark::RegisterBenchmark(named("parse_nlohmann").c_str(), parse_nlohmann, size);
        benchmark::RegisterBenchmark(named("encode_base64").c_str(), encode_base64, size);
        benchmark::RegisterBenchmark(named("decode_base64").c_str(), decode_base64, size);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
