// Peak memory of one fs_read_file of a 16 MiB file together with the JSON text of
// its answer, measured as the growth of this process's resident high-water mark.
// Target: no more than the file plus its JSON text.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "bench_storage.h"
#include "common/byte_codec.h"
#include "fs/fs.h"

using namespace trelvo;

namespace {

// A line "VmHWM:" or "VmRSS:" of /proc/self/status, in bytes.
long long status_bytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    }
    return -1;
}

// Starts a fresh high-water mark at the present resident size.
bool reset_peak()
{
    int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    bool reset = fd >= 0 && ::write(fd, "5", 1) == 1;
    if (fd >= 0)
        ::close(fd);
    return reset;
}

long long kib(long long bytes)
{
    return bytes / 1024;
}

// What the read command's road holds at once: the file's bytes and the JSON text of
// the answer. Answers the text's size.
Result<std::size_t> read_answer(const appdata::AppHandle& app, const std::string& name)
{
    auto bytes = fs::fs_read_file(app, "bench", name);
    if (!bytes)
        return bytes.error();
    std::string answer;
    trelvo::append_byte_array(answer, *bytes);
    return answer.size();
}

} // namespace

int main()
{
    constexpr std::size_t kFileSize = 16 * 1024 * 1024;
    bench::BenchDataDir app;
    for (auto [name, size] : { std::pair<const char*, std::size_t> { "small.bin", 1024 }, { "big.bin", kFileSize } }) {
        if (!fs::fs_write_file(app, "bench", name, bench::sample_bytes(size))) {
            fprintf(stderr, "cannot write the sample file %s\n", name);
            return 1;
        }
    }
    // The road is taken once with the small file first, so that the code it runs and
    // the reader of the figures are resident before the measurement: only data counts.
    auto warm = read_answer(app, "small.bin");
    (void)status_bytes("VmRSS:");
    if (!warm || !reset_peak()) {
        fprintf(stderr, "cannot prepare the measurement\n");
        return 1;
    }
    long long before = status_bytes("VmRSS:");
    auto text_size = read_answer(app, "big.bin");
    if (!text_size) {
        fprintf(stderr, "read failed: %s\n", text_size.error_text().c_str());
        return 1;
    }
    long long growth = status_bytes("VmHWM:") - before;
    long long limit = static_cast<long long>(kFileSize + *text_size);
    printf("16 MiB read: file %lld KiB + JSON text %lld KiB = %lld KiB; peak growth %lld KiB: %s\n", kib(kFileSize),
        kib(static_cast<long long>(*text_size)), kib(limit), kib(growth), growth <= limit ? "met" : "MISSED");
    return growth <= limit ? 0 : 2;
}
