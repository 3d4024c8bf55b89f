// Placeholders so that callers link while the commands are being written.
#include "fs/fs.h"

namespace trelvo::fs {

namespace {
// Every placeholder below returns this one error, so a caller sees the same text whichever command
// it reaches.
Error pending() { return Error("not available yet"); }
}

// Each stub leaves its parameters unnamed and returns pending(), whose Error becomes a failed
// Result of the declared type, whether that holds bytes, text, nothing, a flag, a listing or an
// optional status.
Result<std::vector<uint8_t>> fs_read_file(const AppHandle&, const std::string&, const std::string&) { return pending(); }
Result<std::string> fs_read_text(const AppHandle&, const std::string&, const std::string&) { return pending(); }
Result<void> fs_write_file(const AppHandle&, const std::string&, const std::string&, const std::vector<uint8_t>&) { return pending(); }
Result<void> fs_write_text(const AppHandle&, const std::string&, const std::string&, const std::string&) { return pending(); }
Result<void> fs_remove(const AppHandle&, const std::string&, const std::string&, bool) { return pending(); }
Result<bool> fs_exists(const AppHandle&, const std::string&, const std::string&) { return pending(); }
Result<std::vector<FsDirEntry>> fs_read_dir(const AppHandle&, const std::string&, const std::string&) { return pending(); }
Result<void> fs_mkdir(const AppHandle&, const std::string&, const std::string&, bool) { return pending(); }
// fs_stat fails here rather than answering an empty optional, so no caller can take the
// placeholder for a missing path.
Result<std::optional<FsStat>> fs_stat(const AppHandle&, const std::string&, const std::string&) { return pending(); }

} // namespace trelvo::fs
