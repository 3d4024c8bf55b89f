// Feeds arbitrary bytes to the zip reader as an archive file: open it, open every
// entry, ask for its path and kind, and read its content to the end. Any outcome but a
// crash, a hang or a sanitizer report is fine.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/write_all.h"
#include "zip/archive.h"

namespace {

// Bounds that keep one input quick; the reader has no such limits of its own.
constexpr std::size_t kMaxEntries = 256;
constexpr std::uint64_t kMaxBytesPerInput = 64 * 1024 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    trelvo::Fd file(::memfd_create("zip-fuzz", MFD_CLOEXEC));
    if (!file)
        return 0;
    if (!trelvo::write_all(file.get(), std::span(data, size)))
        return 0;
    auto archive = trelvo::zip::Archive::open(std::move(file));
    if (!archive)
        return 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < archive->entry_count() && i < kMaxEntries; ++i) {
        auto entry = archive->open_entry(i);
        if (!entry)
            continue;
        (void)entry->safe_path();
        (void)entry->is_directory();
        for (;;) {
            auto piece = entry->read();
            if (!piece || piece->empty())
                break;
            total += piece->size();
            if (total > kMaxBytesPerInput)
                return 0;
        }
    }
    return 0;
}
