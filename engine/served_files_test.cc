// The engine program serving files that are large, that change while they are sent,
// or that are no regular files, over real TCP.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include "engine/testing/engine_process.h"
#include "server/testing/large_files.h"
#include "server/testing/raw_http.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::engine {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;
using namespace trelvo::engine::testing;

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

// Makes a file of one kind that is not a regular file at `path`; false when the
// system does not let this process make it.
using MakeSpecialFile = bool (*)(const std::string& path);

struct SpecialFileCase {
    const char* name;
    MakeSpecialFile make;
};

std::size_t count_entries(const std::string& directory)
{
    std::size_t count = 0;
    if (DIR* listing = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                ++count;
        }
        ::closedir(listing);
    }
    return count;
}

// Waits until the engine holds only its main thread and descriptors 0 to 2 and its
// listener, as it did before any connection; false if that does not happen in time.
bool holds_nothing_but_its_listener(pid_t engine)
{
    std::string proc = "/proc/" + std::to_string(engine);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (count_entries(proc + "/task") != 1 || count_entries(proc + "/fd") != 4) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(10000);
    }
    return true;
}

class EngineSpecialFiles : public ::testing::TestWithParam<SpecialFileCase> { };

TEST_P(EngineSpecialFiles, AnswerNotFoundAndHoldNothing)
{
    ScopedTempDir directory;
    if (!GetParam().make(directory / "special"))
        GTEST_SKIP() << "this process may not make a " << GetParam().name;
    // Without a limit, an engine that reads a device without end would take the
    // machine's memory before it failed.
    ServingEngine engine = serve_directory(directory.path(), {}, limit_address_space_to_one_gibibyte);
    const std::string not_found = http_answer("HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found");
    EXPECT_EQ(http_exchange(engine.port, "GET /special HTTP/1.1\r\n\r\n"), not_found);
    EXPECT_EQ(http_exchange(engine.port, "HEAD /special HTTP/1.1\r\n\r\n"),
        http_answer("HTTP/1.1 404 Not Found", "text/plain; charset=utf-8", "Not Found", true));
    EXPECT_TRUE(holds_nothing_but_its_listener(engine.child.pid()));
    EXPECT_FALSE(engine.child.exits_within(std::chrono::milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EngineSpecialFiles,
    ::testing::ValuesIn(std::vector<SpecialFileCase> {
        { "named_pipe", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; } },
        // The same device as /dev/zero: it never ends.
        { "character_device",
            [](const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0; } },
        { "socket",
            [](const std::string& path) {
                Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                if (path.size() >= sizeof address.sun_path)
                    return false;
                path.copy(address.sun_path, path.size());
                return ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            } },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::engine
