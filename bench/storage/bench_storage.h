// What both storage benchmarks share: a temporary per-user data directory handed
// to the storage commands, and reproducible file contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "appdata/app_handle.h"

namespace trelvo::bench {

// A temporary data directory, removed with everything in it at the end.
class BenchDataDir final : public appdata::AppHandle {
public:
    BenchDataDir();
    ~BenchDataDir() override;
    BenchDataDir(const BenchDataDir&) = delete;
    BenchDataDir& operator=(const BenchDataDir&) = delete;

    Result<std::string> data_dir() const override { return m_path; }
    // Where the app "bench" keeps `name` on disk.
    std::string stored_path(const std::string& name) const;

private:
    std::string m_path;
};

// `size` bytes spread evenly over 0..255, the same on every run.
std::vector<uint8_t> sample_bytes(std::size_t size);

} // namespace trelvo::bench
