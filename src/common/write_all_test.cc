/*
 * Exercises write_all against pipes: a megabyte text drained by a reader thread, raw bytes
 * followed by an empty write, and three failing descriptors whose error text is compared. Each
 * test owns its pipe through Fd, so both ends close when the test returns.
 */
#include "common/write_all.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/fd.h"

namespace trelvo {
namespace {

struct Pipe {
    Fd read_end;
    Fd write_end;
};

// EXPECT rather than ASSERT, because this helper returns a value; on failure both ends stay -1.
Pipe make_pipe()
{
    int ends[2] = { -1, -1 };
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return { Fd(ends[0]), Fd(ends[1]) };
}

std::string read_to_end(int fd)
{
    std::string out;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

// A pipe takes 64 KiB at a time: a larger text is written in several pieces.
TEST(WriteAll, WritesMoreThanOneWriteTakes)
{
    Pipe pipe = make_pipe();
    std::string text;
    // Decimal numbers with commas until the text reaches a megabyte, so the pieces are not all
    // alike.
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += std::to_string(i) + ",";
    std::string received;
    // The reader must run at the same time, or the writer would block once the pipe is full.
    std::thread reader([&] { received = read_to_end(pipe.read_end.get()); });
    auto written = write_all(pipe.write_end.get(), text);
    // Closing the write end before join gives the reader end-of-file; joining first would wait
    // forever.
    pipe.write_end.reset();
    reader.join();
    ASSERT_TRUE(written) << written.error_text();
    EXPECT_EQ(received, text);
}

TEST(WriteAll, WritesBytesAndNothingForNoBytes)
{
    Pipe pipe = make_pipe();
    const std::vector<std::uint8_t> bytes { 0, 1, 254, 255 };
    ASSERT_TRUE(write_all(pipe.write_end.get(), bytes));
    ASSERT_TRUE(write_all(pipe.write_end.get(), std::string_view()));
    pipe.write_end.reset();
    EXPECT_EQ(read_to_end(pipe.read_end.get()), std::string("\0\1\xFE\xFF", 4));
}

struct FailureCase {
    std::string name;
    int (*descriptor)(Pipe& pipe);
    std::string error;
};

class WriteAllFailure : public ::testing::TestWithParam<FailureCase> { };

TEST_P(WriteAllFailure, AnswersTheSystemsErrorText)
{
    // A broken pipe is an error here, not a signal that ends the test.
    struct sigaction ignore {
    }, previous {};
    // With SIGPIPE ignored, writing to a pipe with no reader fails with EPIPE instead; the
    // previous action is restored before any assertion can return.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    Pipe pipe = make_pipe();
    auto written = write_all(GetParam().descriptor(pipe), "bytes");
    ::sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error_text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteAllFailure,
    ::testing::ValuesIn(std::vector<FailureCase> {
        { "closed_descriptor", [](Pipe&) { return -1; }, "Bad file descriptor (os error 9)" },
        { "read_end", [](Pipe& pipe) { return pipe.read_end.get(); }, "Bad file descriptor (os error 9)" },
        { "no_reader",
            [](Pipe& pipe) {
                pipe.read_end.reset();
                return pipe.write_end.get();
            },
            "Broken pipe (os error 32)" },
    }),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace trelvo
