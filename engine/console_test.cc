/*
 * Drives Console over pipes and special files. It checks writes to both streams, the silent drop
 * on a read-only descriptor, errors from a broken pipe and a full device that name their stream,
 * and a kept remainder that reaches a reader at exit.
 */
#include "engine/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "common/fd.h"
#include "testing/child_process.h"

namespace trelvo::engine {
namespace {

using trelvo::testing::make_pipe;
using trelvo::testing::Pipe;

// The engine ignores the broken-pipe signal; so must a test that writes to such a pipe.
class IgnoringBrokenPipes {
public:
    // The previous handler is kept so the destructor can put it back, leaving later tests with the
    // process as it was.
    IgnoringBrokenPipes() { m_previous = ::signal(SIGPIPE, SIG_IGN); }
    ~IgnoringBrokenPipes() { ::signal(SIGPIPE, m_previous); }

private:
    sighandler_t m_previous;
};

std::string read_available(const Fd& fd)
{
    char buffer[256];
    // One read of at most 256 bytes is enough because each test writes one short line; an error or
    // end of file gives an empty string.
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
}

TEST(Console, PrintsWholeLinesToBothStreams)
{
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    Console console(out.write_end.get(), err.write_end.get());
    ASSERT_TRUE(console.print("engine: serving / at http://localhost:1\n"));
    ASSERT_TRUE(console.print_error("engine: accept error: x\n"));
    EXPECT_EQ(read_available(out.read_end), "engine: serving / at http://localhost:1\n");
    EXPECT_EQ(read_available(err.read_end), "engine: accept error: x\n");
}

TEST(Console, ADescriptorNotOpenForWritingDropsTheText)
{
    // Writing to a descriptor opened read-only fails with EBADF, which write_whole counts as done,
    // so both calls succeed.
    Fd read_only(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Console console(read_only.get(), read_only.get());
    EXPECT_TRUE(console.print("dropped\n"));
    EXPECT_TRUE(console.print_error("dropped\n"));
}

TEST(Console, ABrokenPipeNamesTheStream)
{
    IgnoringBrokenPipes ignoring;
    Pipe out = make_pipe();
    Pipe err = make_pipe();
    // With both read ends closed, each write fails with EPIPE, since the signal is ignored.
    out.read_end.reset();
    err.read_end.reset();
    Console console(out.write_end.get(), err.write_end.get());
    auto printed = console.print("line\n");
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error_text(), "failed printing to stdout: Broken pipe (os error 32)");
    auto errored = console.print_error("line\n");
    ASSERT_FALSE(errored);
    EXPECT_EQ(errored.error_text(), "failed printing to stderr: Broken pipe (os error 32)");
}

TEST(Console, AFullDeviceIsAnError)
{
    // Every write to /dev/full fails with ENOSPC.
    Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.valid());
    Console console(full.get(), full.get());
    auto errored = console.print_error("line\n");
    ASSERT_FALSE(errored);
    EXPECT_EQ(errored.error_text(), "failed printing to stderr: No space left on device (os error 28)");
}

TEST(Console, WhatAFailedPrintLeftIsWrittenOnceMoreAtExit)
{
    IgnoringBrokenPipes ignoring;
    Pipe broken = make_pipe();
    broken.read_end.reset();
    Console console(broken.write_end.get(), 2);
    // The failed print leaves "kept\n" in m_unwritten rather than dropping it.
    ASSERT_FALSE(console.print("kept\n"));
    // The same descriptor number now leads to a pipe with a reader.
    Pipe good = make_pipe();
    ASSERT_EQ(::dup3(good.write_end.get(), broken.write_end.get(), O_CLOEXEC), broken.write_end.get());
    console.flush_at_exit();
    EXPECT_EQ(read_available(good.read_end), "kept\n");
}

} // namespace
} // namespace trelvo::engine
