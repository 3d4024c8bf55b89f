/*
 * Helpers for file-serving tests. They make a sparse file and a file of a fixed pattern, and check
 * the answers to requests for them over loopback TCP. Every check builds its expected head with
 * octet_stream_head, and the pattern checks compare bodies with pattern.
 */
#include "server/testing/large_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/fd.h"
#include "server/testing/raw_http.h"

namespace trelvo::server::testing {

namespace {

bool all_zero(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace

void make_sparse_file(const std::string& path, uint64_t size)
{
    // ftruncate only sets the length, so the file is all hole and reads back as zeros.
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid()) << path;
    ASSERT_EQ(::ftruncate(file.get(), static_cast<off_t>(size)), 0);
}

char pattern_byte(uint64_t offset)
{
    // Values run from 1 to 251. For example, offset 0 gives 1, offset 250 gives 251 and offset 251
    // gives 1 again.
    return static_cast<char>(1 + offset % 251);
}

std::string pattern(uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = pattern_byte(offset + i);
    return bytes;
}

void write_pattern_file(const std::string& path, uint64_t size)
{
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid()) << path;
    // A whole number of periods, so that the piece repeats the pattern seamlessly.
    const std::string piece = pattern(0, 251 * 4096);
    for (uint64_t written = 0; written < size;) {
        // at continues the pattern where the last write stopped. piece holds 251 × 4096 bytes, so
        // written % piece.size() is also the position in the pattern's period.
        std::size_t at = static_cast<std::size_t>(written % piece.size());
        // A short write only moves written forward, and the next pass starts from the right
        // offset.
        std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(piece.size() - at, size - written));
        ssize_t done = ::write(file.get(), piece.data() + at, count);
        ASSERT_GT(done, 0);
        written += static_cast<uint64_t>(done);
    }
}

std::string octet_stream_head(uint64_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length)
        + "\r\nConnection: close\r\n\r\n";
}

void check_sparse_file_is_streamed(uint16_t port, const std::string& url_path, uint64_t size)
{
    const std::string head = octet_stream_head(size);
    EXPECT_EQ(http_exchange(port, "HEAD " + url_path + " HTTP/1.1\r\n\r\n"), head);

    std::vector<Fd> clients;
    // All four requests go out before any answer is read, so the server streams the file on four
    // connections at once.
    for (int i = 0; i < 4; ++i) {
        clients.push_back(connect_loopback(port));
        ASSERT_TRUE(clients.back().valid());
        send_all(clients.back(), "GET " + url_path + " HTTP/1.1\r\n\r\n");
    }
    std::vector<std::string> starts;
    for (const Fd& client : clients) {
        // Only the head and the first mebibyte are read. Each connection then closes when clients
        // goes out of scope.
        starts.push_back(read_at_least(client, head.size() + kMebibyte));
        ASSERT_GE(starts.back().size(), head.size() + kMebibyte);
        EXPECT_EQ(starts.back().substr(0, head.size()), head);
        EXPECT_TRUE(all_zero(std::string_view(starts.back()).substr(head.size())));
    }
}

void check_pattern_file_is_sent_whole(uint16_t port, const std::string& url_path, uint64_t size)
{
    std::string received = http_exchange(port, "GET " + url_path + " HTTP/1.1\r\n\r\n");
    std::string expected = octet_stream_head(size) + pattern(0, static_cast<std::size_t>(size));
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the answer differs from the file";
}

void check_shrinking_file_ends_early(uint16_t port, const std::string& url_path, const std::string& path, uint64_t size)
{
    const std::string head = octet_stream_head(size);
    // The file is cut to 2 MiB, and the check runs only after more than 1 MiB of body has arrived.
    const uint64_t kept = 2 * kMebibyte;
    Fd client = connect_loopback(port, 16384);
    ASSERT_TRUE(client.valid());
    send_all(client, "GET " + url_path + " HTTP/1.1\r\n\r\n");
    std::string received = read_at_least(client, head.size() + kMebibyte);
    ASSERT_GE(received.size(), head.size() + kMebibyte);
    ASSERT_EQ(received.substr(0, head.size()), head);

    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kept)), 0);
    // read_to_end fails the test if the server keeps the client waiting.
    received += read_to_end(client);
    std::string_view body = std::string_view(received).substr(head.size());
    EXPECT_LT(body.size(), size) << "the whole file was sent although it shrank";
    // What went out before the file shrank, at most what the socket buffers held
    // then, and nothing after it.
    EXPECT_LT(body.size(), size / 2);
    // Every received byte must match the pattern from offset 0, so zeros or repeated pieces in
    // place of lost bytes fail.
    EXPECT_TRUE(body == pattern(0, body.size())) << "the body is not the start of the file";
}

} // namespace trelvo::server::testing
