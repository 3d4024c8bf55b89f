/*
 * Provides the shared benchmark fixture. The constructor creates a unique directory under TMPDIR,
 * or under /tmp when TMPDIR is unset or empty. stored_path builds paths inside that directory, and
 * the destructor removes the whole tree.
 */
#include "bench_storage.h"

#include <stdlib.h>

#include <filesystem>
#include <random>

namespace trelvo::bench {

BenchDataDir::BenchDataDir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-storage-bench-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the created path; no benchmark can
    // run without it, so failure aborts.
    if (!mkdtemp(pattern.data()))
        abort();
    m_path = pattern;
}

BenchDataDir::~BenchDataDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string BenchDataDir::stored_path(const std::string& name) const
{
    return m_path + "/apps/bench/data/" + name;
}

std::vector<uint8_t> sample_bytes(std::size_t size)
{
    // The seed is fixed, so every run and both benchmark programs get identical bytes for a given
    // size.
    std::mt19937 generator(20240501);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& value : bytes)
        value = static_cast<uint8_t>(byte(generator));
    return bytes;
}

} // namespace trelvo::bench
