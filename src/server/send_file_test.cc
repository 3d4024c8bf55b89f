/*
 * Tests send_file by sending stretches of a patterned file over a socket pair and comparing what
 * arrived with the pattern at the same offset. The cases include stretches that end inside one
 * buffer or across several, a file shorter than its stretch and a peer that closed first.
 */
#include "server/send_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "server/testing/large_files.h"
#include "server/testing/raw_http.h"
#include "testing/scoped_temp_dir.h"

namespace trelvo::server {
namespace {

using namespace trelvo::testing;
using namespace trelvo::server::testing;

struct Sent {
    Result<void> result;
    std::string received;
};

// Sends the stretch over a socket pair and reads what arrived until the sender closed.
Sent send_stretch(const std::string& path, uint64_t offset, uint64_t count)
{
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Fd server(ends[0]);
    Fd client(ends[1]);
    Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    Sent sent;
    std::thread reader([&] { sent.received = read_to_end(client); });
    sent.result = send_file(server, file, offset, count);
    server.reset();
    reader.join();
    return sent;
}

struct StretchCase {
    const char* name;
    uint64_t offset;
    uint64_t count;
};

class SendFile : public ::testing::TestWithParam<StretchCase> { };

TEST_P(SendFile, SendsExactlyTheStretch)
{
    // Three buffers plus 17 bytes, so stretches can span several buffers and end inside a last,
    // partial one.
    constexpr uint64_t kSize = 3 * kSendBufferSize + 17;
    ScopedTempDir directory;
    write_pattern_file(directory / "file.bin", kSize);
    const StretchCase& c = GetParam();
    Sent sent = send_stretch(directory / "file.bin", c.offset, c.count);
    EXPECT_TRUE(sent.result);
    EXPECT_TRUE(sent.received == pattern(c.offset, c.count));
}

INSTANTIATE_TEST_SUITE_P(Cases, SendFile,
    ::testing::ValuesIn(std::vector<StretchCase> {
        { "nothing", 5, 0 },
        { "within_one_buffer", 5, 100 },
        { "across_buffers_to_the_end", 3, 3 * kSendBufferSize + 14 },
        { "whole_buffers", kSendBufferSize, 2 * kSendBufferSize },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendFileEnds, AFileShorterThanTheStretchSendsWhatItHoldsAndFails)
{
    ScopedTempDir directory;
    write_pattern_file(directory / "file.bin", kSendBufferSize + 10);
    // The file holds kSendBufferSize + 10 bytes, which from offset 4 leaves kSendBufferSize + 6.
    // The first read is therefore full, the second gets 6 bytes, and the third gets 0 and fails.
    Sent sent = send_stretch(directory / "file.bin", 4, 2 * kSendBufferSize);
    ASSERT_FALSE(sent.result);
    EXPECT_EQ(sent.result.error_text(), "failed to fill whole buffer");
    EXPECT_TRUE(sent.received == pattern(4, kSendBufferSize + 6));
}

TEST(SendFileEnds, APeerThatWentAwayIsAnErrorNotASignal)
{
    ScopedTempDir directory;
    write_pattern_file(directory / "file.bin", 100);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Fd server(ends[0]);
    ::close(ends[1]);
    Fd file(::open((directory / "file.bin").c_str(), O_RDONLY | O_CLOEXEC));
    auto result = send_file(server, file, 0, 100);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error_text(), "Broken pipe (os error 32)");
}

} // namespace
} // namespace trelvo::server
