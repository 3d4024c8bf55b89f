// The engine program serving files that are large, that change while they are sent,
// or that are no regular files, over real TCP.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "engine/testing/engine_process.h"
#include "server/testing/large_files.h"
#include "server/testing/raw_http.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::engine {
namespace {

using namespace trelvo::testing;

constexpr uint64_t kTwoGibibytes = 2048 * kMebibyte;

// In the child: an address-space limit of 1 GiB. The sanitizers reserve far more
// address space than that for themselves, so their builds run without it.
void limit_address_space_to_one_gibibyte()
{
#ifndef ENGINE_SANITIZED
    rlimit limit { 1024 * kMebibyte, 1024 * kMebibyte };
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}

TEST(EngineServedFiles, LargeFilesAreStreamedWithinAnAddressSpaceLimit)
{
    // Four answers of 2 GiB at once, under a limit of 1 GiB: only an engine whose
    // memory per connection does not grow with the file gets through.
    ScopedTempDir directory;
    make_sparse_file(directory / "huge.bin", kTwoGibibytes);
    ServingEngine engine = serve_directory(directory.path(), {}, limit_address_space_to_one_gibibyte);
    check_sparse_file_is_streamed(engine.port, "/huge.bin", kTwoGibibytes);
    EXPECT_FALSE(engine.child.exits_within(std::chrono::milliseconds(0)));
    engine.child.send_signal(SIGKILL);
    EXPECT_EQ(engine.child.wait().err, "");
}

TEST(EngineServedFiles, AFileLargerThanOneBufferIsSentWholeAndExact)
{
    // Not a whole number of buffers, so that the last piece is a short one.
    constexpr uint64_t kSize = 5 * kMebibyte + 12345;
    ScopedTempDir directory;
    write_pattern_file(directory / "big.bin", kSize);
    ServingEngine engine = serve_directory(directory.path());
    check_pattern_file_is_sent_whole(engine.port, "/big.bin", kSize);
}

TEST(EngineServedFiles, AFileThatShrinksWhileSentEndsTheAnswerEarly)
{
    ScopedTempDir directory;
    write_pattern_file(directory / "big.bin", 32 * kMebibyte);
    ServingEngine engine = serve_directory(directory.path());
    check_shrinking_file_ends_early(engine.port, "/big.bin", directory / "big.bin", 32 * kMebibyte);
}

} // namespace
} // namespace trelvo::engine
