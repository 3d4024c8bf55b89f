#include "importer/staging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "common/fd.h"
#include "importer/app_id.h"
#include "importer/importer.h"
#include "testing/child_process.h"
#include "testing/scoped_temp_dir.h"
#include "zip/testing/zip_fixtures.h"

namespace trelvo::importer {
namespace {

using trelvo::testing::Child;
using trelvo::testing::Finished;
using trelvo::testing::make_pipe;
using trelvo::testing::names_in;
using trelvo::testing::Pipe;
using trelvo::testing::read_file;
using trelvo::testing::ScopedTempDir;
using trelvo::testing::Stdio;
using trelvo::testing::write_file;
using namespace trelvo::zip::testing;

int files_below(const std::string& dir)
{
    int count = 0;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(dir, error);
    for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
        if (walk->is_regular_file(error))
            ++count;
    }
    return count;
}

// index.html first, then `count` stored entries of 256 KiB.
void write_large_bundle(const std::string& path, int count)
{
    std::vector<RawEntry> entries { stored_entry("index.html", "<h1>big</h1>") };
    for (int i = 0; i < count; ++i) {
        std::string content(256 * 1024, static_cast<char>('a' + i % 26));
        entries.push_back(stored_entry("media/part" + std::to_string(i), std::move(content)));
    }
    write_file(path, build_zip(entries));
}

// Installs a seccomp filter on this process; with `flags` SECCOMP_FILTER_FLAG_NEW_LISTENER
// the answer is the descriptor of its user notifications, else 0; -1 on failure.
int install_filter(std::span<sock_filter> filter, unsigned flags = 0)
{
    sock_fprog program { static_cast<unsigned short>(filter.size()), filter.data() };
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
}

// One byte of data with room for one descriptor beside it.
struct DescriptorMessage {
    DescriptorMessage()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    char byte = 0;
    iovec data { &byte, 1 };
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
    msghdr message {};
};

bool send_descriptor(int socket, int fd)
{
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return ::sendmsg(socket, &sent.message, 0) == 1;
}

Fd receive_descriptor(int socket)
{
    DescriptorMessage received;
    if (::recvmsg(socket, &received.message, MSG_CMSG_CLOEXEC) != 1)
        return Fd();
    cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        return Fd();
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return Fd(fd);
}

// A child process running `work`, whose system calls that a seccomp filter picks each
// wait in the kernel until this process lets them go on (user notifications), so that
// a test acts at an exact point of the work. The work's answer is the text it returns.
class WatchedProcess {
public:
    WatchedProcess(std::span<sock_filter> filter, const std::function<std::string()>& work)
    {
        int sockets[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return;
        Pipe answer = make_pipe();
        m_child.emplace(Child::start({ Stdio::inherited, Stdio::inherited }, [&] {
            ::close(sockets[0]);
            answer.read_end.reset();
            int listener = install_filter(filter, SECCOMP_FILTER_FLAG_NEW_LISTENER);
            if (listener < 0 || !send_descriptor(sockets[1], listener))
                ::_exit(2);
            ::close(listener);
            std::string text = work();
            ::_exit(
                ::write(answer.write_end.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 3);
        }));
        ::close(sockets[1]);
        answer.write_end.reset();
        m_listener = receive_descriptor(sockets[0]);
        ::close(sockets[0]);
        m_answer = std::move(answer.read_end);
    }

    bool started() const { return m_child && m_listener; }

    // Lets the waiting call go on, then waits for the next one, which waits in turn:
    // its system call number, or nothing once the work has ended.
    std::optional<int> next()
    {
        let_go();
        pollfd ready[] = { { m_listener.get(), POLLIN, 0 }, { m_answer.get(), POLLIN, 0 } };
        while (::poll(ready, 2, -1) > 0) {
            if (ready[1].revents != 0 || !(ready[0].revents & POLLIN))
                return std::nullopt;
            seccomp_notif call {};
            if (::ioctl(m_listener.get(), SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
                continue;
            m_waiting = call.id;
            return call.data.nr;
        }
        return std::nullopt;
    }

    // Lets the work run to its end and answers what it answered.
    std::string finish()
    {
        while (next()) { }
        std::string text;
        char buffer[512];
        ssize_t count;
        while ((count = ::read(m_answer.get(), buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        EXPECT_EQ(m_child->wait().exit_status, 0);
        return text;
    }

    // Kills the child where it waits; true when SIGKILL ended it.
    bool kill()
    {
        m_child->send_signal(SIGKILL);
        return m_child->wait().signal == SIGKILL;
    }

private:
    void let_go()
    {
        if (!m_waiting)
            return;
        seccomp_notif_resp answer {};
        answer.id = *m_waiting;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        (void)::ioctl(m_listener.get(), SECCOMP_IOCTL_NOTIF_SEND, &answer);
        m_waiting.reset();
    }

    // Stopped when the test ends, wherever it waits.
    std::optional<Child> m_child;
    Fd m_listener;
    Fd m_answer;
    std::optional<std::uint64_t> m_waiting;
};

// Imports in a child process, back to back, whose file creations and renames each
// wait: a test acts after so many files, or just before an app is moved in. The
// answer is each import's AppInfo JSON or error text, one line each.
class WatchedImport {
public:
    enum class Call { kCreate, kRename, kEnded };

    WatchedImport(const std::string& apps, const std::vector<std::string>& bundles)
        : m_process(filter(), [&] {
            std::string text;
            for (const std::string& bundle : bundles) {
                auto info = import(apps, bundle);
                text += (info ? to_json(*info) : info.error_text()) + (bundles.size() > 1 ? "\n" : "");
            }
            return text;
        })
    {
    }
    WatchedImport(const std::string& apps, const std::string& bundle)
        : WatchedImport(apps, std::vector<std::string> { bundle })
    {
    }

    bool started() const { return m_process.started(); }

    // Lets the waiting call go on, then waits for the next one, which waits in turn.
    Call next()
    {
        auto call = m_process.next();
        if (!call)
            return Call::kEnded;
        return *call == SYS_renameat2 ? Call::kRename : Call::kCreate;
    }

    std::string finish() { return m_process.finish(); }
    bool kill() { return m_process.kill(); }

private:
    static std::span<sock_filter> filter()
    {
        static sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 4, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        };
        return filter;
    }

    WatchedProcess m_process;
};

// A sweep in a child process whose locks and renames each wait: a test acts when the
// sweep has taken an entry of the staging area and not yet locked it, or has locked it
// and not yet moved it aside.
class WatchedSweep {
public:
    enum class Call { kLock, kRename, kEnded };

    explicit WatchedSweep(const std::string& apps)
        : m_process(filter(), [&] {
            sweep_staging_area(apps);
            return std::string("swept");
        })
    {
    }
    // Sweeps again and again until the writing end of `running` is closed.
    WatchedSweep(const std::string& apps, Pipe& running)
        : m_process(filter(), [&] {
            running.write_end.reset();
            pollfd ended { running.read_end.get(), POLLIN, 0 };
            while (::poll(&ended, 1, 0) == 0)
                sweep_staging_area(apps);
            return std::string("swept");
        })
    {
    }

    bool started() const { return m_process.started(); }

    // Lets the waiting call go on, then waits for the next one, which waits in turn.
    Call next()
    {
        auto call = m_process.next();
        if (!call)
            return Call::kEnded;
        return *call == SYS_flock ? Call::kLock : Call::kRename;
    }

    std::string finish() { return m_process.finish(); }

private:
    static std::span<sock_filter> filter()
    {
        static sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 1, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        return filter;
    }

    WatchedProcess m_process;
};

// A data directory with an empty apps directory, and bundles kept apart from it.
class StagedImportTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkdir(apps().c_str(), 0777), 0); }
    std::string data() const { return m_data.path(); }
    std::string apps() const { return m_data / "apps"; }
    std::string bundle(const std::string& name) const { return m_bundles / name; }

    ScopedTempDir m_data;
    ScopedTempDir m_bundles;
};

TEST_F(StagedImportTest, AKilledImportLeavesNoAppAndNoOrphanAndTheSweepRemovesItsLeftovers)
{
    write_large_bundle(bundle("big.zip"), 64);
    WatchedImport running(apps(), bundle("big.zip"));
    ASSERT_TRUE(running.started());
    // Ten files are written whole (index.html among them); the eleventh waits to be created.
    for (int created = 0; created < 11; ++created)
        ASSERT_EQ(running.next(), WatchedImport::Call::kCreate);
    EXPECT_EQ(files_below(data()), 10);
    ASSERT_TRUE(running.kill());

    EXPECT_EQ(list_apps(apps()), std::vector<AppInfo> {});
    EXPECT_EQ(names_in(apps()), std::set<std::string> {});
    EXPECT_EQ(unique_id(apps(), "big"), "big") << "an orphan holds the id";
    EXPECT_EQ(names_in(staging_root(apps())).size(), 1u) << "the killed import's directory";
    EXPECT_EQ(files_below(staging_root(apps())), 10);

    sweep_staging_area(apps());
    EXPECT_EQ(names_in(data()), std::set<std::string> { "apps" });

    auto info = import(apps(), bundle("big.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(*info, (AppInfo { "big", "big" }));
    EXPECT_EQ(list_apps(apps()), std::vector<AppInfo> { *info });
    EXPECT_EQ(files_below(apps() + "/big"), 2 + 64);
}

// Another instance of the program that starts meanwhile sweeps the staging area, but
// an import that is still running keeps its directory.
TEST_F(StagedImportTest, TheSweepPassesOverAnImportThatIsStillRunning)
{
    std::string root = staging_root(apps());
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/1-0").c_str(), 0777), 0);
    write_file(root + "/1-0/index.html", "half");
    ASSERT_EQ(::symlink(data().c_str(), (root + "/link").c_str()), 0);

    write_large_bundle(bundle("live.zip"), 8);
    WatchedImport running(apps(), bundle("live.zip"));
    ASSERT_TRUE(running.started());
    WatchedImport::Call call;
    while ((call = running.next()) == WatchedImport::Call::kCreate) { }
    ASSERT_EQ(call, WatchedImport::Call::kRename) << "the app is moved in by a rename";
    std::set<std::string> before = names_in(root);
    ASSERT_EQ(before.size(), 3u);

    sweep_staging_area(apps());
    std::set<std::string> after = names_in(root);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(before.contains(*after.begin()) && !after.contains("1-0"));
    EXPECT_EQ(files_below(root), 2 + 8) << "the running import's files and name record";
    EXPECT_EQ(names_in(data()), (std::set<std::string> { "apps", "import-staging" }));

    EXPECT_EQ(running.finish(), R"({"id":"live","name":"live"})");
    EXPECT_EQ(list_apps(apps()), (std::vector<AppInfo> { { "live", "live" } }));
    EXPECT_EQ(names_in(data()), std::set<std::string> { "apps" });
}

// Leftovers of every kind go: a directory with links inside that lead out of the
// staging area, which are removed as links, and entries that are no directory.
TEST_F(StagedImportTest, TheSweepRemovesLeftoversOfEveryKindAndFollowsNoLinkInThem)
{
    std::string root = staging_root(apps());
    ASSERT_EQ(::mkdir((data() + "/outside").c_str(), 0777), 0);
    write_file(data() + "/outside/kept", "kept");
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/1-0").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/1-0/media").c_str(), 0777), 0);
    write_file(root + "/1-0/index.html", "half");
    ASSERT_EQ(::symlink((data() + "/outside").c_str(), (root + "/1-0/media/to_dir").c_str()), 0);
    ASSERT_EQ(::symlink((data() + "/outside/kept").c_str(), (root + "/1-0/to_file").c_str()), 0);
    write_file(root + "/2-0", "a file");
    ASSERT_EQ(::mkfifo((root + "/3-0").c_str(), 0666), 0);

    sweep_staging_area(apps());
    EXPECT_EQ(names_in(data()), (std::set<std::string> { "apps", "outside" }));
    EXPECT_EQ(names_in(data() + "/outside"), std::set<std::string> { "kept" });
    EXPECT_EQ(read_file(data() + "/outside/kept"), "kept");
}

// A staging area that is no directory of the program's own (a link to a folder of
// the user's, a file) is never entered: everything in the folder stays, and so does
// what stands at the area's place.
TEST_F(StagedImportTest, TheSweepLeavesAStagingAreaThatIsALinkOrAFileAlone)
{
    std::string root = staging_root(apps());
    std::string documents = data() + "/documents";
    ASSERT_EQ(::mkdir(documents.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((documents + "/photos").c_str(), 0777), 0);
    std::set<std::string> kept { "photos" };
    for (int i = 0; i < 30; ++i) {
        write_file(documents + "/letter" + std::to_string(i), "dear " + std::to_string(i));
        kept.insert("letter" + std::to_string(i));
    }
    ASSERT_EQ(::symlink(documents.c_str(), root.c_str()), 0);

    sweep_staging_area(apps());
    EXPECT_EQ(names_in(documents), kept);
    EXPECT_EQ(read_file(documents + "/letter29"), "dear 29");
    struct stat info { };
    ASSERT_EQ(::lstat(root.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    ASSERT_EQ(::unlink(root.c_str()), 0);
    write_file(root, "a file of the user's");
    sweep_staging_area(apps());
    EXPECT_EQ(read_file(root), "a file of the user's");
}

// What is missing or wrong in an app made from a bundle of write_large_bundle: none of
// its files, nor its name record, nor anything more.
std::vector<std::string> flaws_of_large_app(const std::string& dir, int count, const std::string& name)
{
    std::vector<std::string> flaws;
    auto check = [&](const std::string& file, const std::string& content) {
        std::ifstream in(dir + "/" + file, std::ios::binary);
        if (std::string(std::istreambuf_iterator<char>(in), {}) != content)
            flaws.push_back(file);
    };
    check("index.html", "<h1>big</h1>");
    check(".trelvo-desktop.json", "{\"name\":\"" + name + "\"}");
    for (int i = 0; i < count; ++i)
        check("media/part" + std::to_string(i), std::string(256 * 1024, static_cast<char>('a' + i % 26)));
    if (int files = files_below(dir); files != 2 + count)
        flaws.push_back(std::to_string(files) + " files");
    return flaws;
}

// A sweep that took the entry of a running import but has not locked it yet, while
// the same process imports twice in a row: the lock the sweep gets once the first app
// is moved in is that app's, and the second import's directory is another one.
TEST_F(StagedImportTest, ASweepHeldBeforeItsLockRemovesNeitherOfTwoImportsInARow)
{
    write_large_bundle(bundle("first.zip"), 8);
    write_large_bundle(bundle("second.zip"), 8);
    WatchedImport imports(apps(), { bundle("first.zip"), bundle("second.zip") });
    ASSERT_TRUE(imports.started());
    // The first import has written index.html and waits to create its next file.
    ASSERT_EQ(imports.next(), WatchedImport::Call::kCreate);
    ASSERT_EQ(imports.next(), WatchedImport::Call::kCreate);
    ASSERT_EQ(names_in(staging_root(apps())).size(), 1u);

    WatchedSweep sweep(apps());
    ASSERT_TRUE(sweep.started());
    ASSERT_EQ(sweep.next(), WatchedSweep::Call::kLock) << "the sweep took the first import's directory";

    // The first app is moved in, then the second import writes three files.
    WatchedImport::Call call;
    while ((call = imports.next()) == WatchedImport::Call::kCreate) { }
    ASSERT_EQ(call, WatchedImport::Call::kRename) << "the first app is moved in by a rename";
    for (int created = 0; created < 4; ++created)
        ASSERT_EQ(imports.next(), WatchedImport::Call::kCreate);
    EXPECT_EQ(files_below(staging_root(apps())), 3);

    EXPECT_EQ(sweep.finish(), "swept");
    EXPECT_EQ(imports.finish(), "{\"id\":\"first\",\"name\":\"first\"}\n{\"id\":\"second\",\"name\":\"second\"}\n");
    EXPECT_EQ(list_apps(apps()), (std::vector<AppInfo> { { "first", "first" }, { "second", "second" } }));
    EXPECT_EQ(flaws_of_large_app(apps() + "/first", 8, "first"), std::vector<std::string> {});
    EXPECT_EQ(flaws_of_large_app(apps() + "/second", 8, "second"), std::vector<std::string> {});
    EXPECT_EQ(names_in(data()), std::set<std::string> { "apps" });
}

// The sweep took a leftover and waits to lock it, or has locked it and waits to move
// it aside; meanwhile the leftover is moved away and a new entry, held by a running
// import, takes its name. The sweep removes neither the one it locked nor the new one,
// and the new one keeps its name.
class NameTakenMeanwhileTest : public StagedImportTest, public ::testing::WithParamInterface<WatchedSweep::Call> { };

TEST_P(NameTakenMeanwhileTest, TheSweepRemovesNeitherTheEntryItLockedNorTheNewOne)
{
    std::string root = staging_root(apps());
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((root + "/1-0").c_str(), 0777), 0);
    write_file(root + "/1-0/index.html", "old");

    WatchedSweep sweep(apps());
    ASSERT_TRUE(sweep.started());
    ASSERT_EQ(sweep.next(), WatchedSweep::Call::kLock) << "the sweep took the leftover";
    if (GetParam() == WatchedSweep::Call::kRename) {
        ASSERT_EQ(sweep.next(), WatchedSweep::Call::kRename) << "the sweep locked the leftover";
    }
    ASSERT_EQ(::rename((root + "/1-0").c_str(), (apps() + "/moved").c_str()), 0);
    ASSERT_EQ(::mkdir((root + "/1-0").c_str(), 0777), 0);
    Fd held(::open((root + "/1-0").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX), 0);
    write_file(root + "/1-0/index.html", "new");

    EXPECT_EQ(sweep.finish(), "swept");
    EXPECT_EQ(read_file(apps() + "/moved/index.html"), "old");
    EXPECT_EQ(names_in(root), std::set<std::string> { "1-0" });
    EXPECT_EQ(read_file(root + "/1-0/index.html"), "new");
}

INSTANTIATE_TEST_SUITE_P(Sweep, NameTakenMeanwhileTest,
    ::testing::Values(WatchedSweep::Call::kLock, WatchedSweep::Call::kRename), [](const auto& info) {
        return info.param == WatchedSweep::Call::kLock ? std::string("BeforeItsLock") : std::string("BeforeItsMove");
    });

// Another instance of the program sweeping the staging area over and over while this
// one imports many bundles in a row: every import succeeds, and every app in the apps
// directory is whole. Bounded by a count and a time so that it stays quick.
TEST_F(StagedImportTest, ImportsInARowBesideAProcessThatKeepsSweepingAllArriveWhole)
{
    constexpr int kImports = 400;
    constexpr int kFiles = 24;
    constexpr auto kBudget = std::chrono::seconds(3);
    std::vector<RawEntry> entries { stored_entry("index.html", "<h1>small</h1>") };
    for (int i = 0; i < kFiles; ++i)
        entries.push_back(stored_entry("files/" + std::to_string(i), "file " + std::to_string(i)));
    write_file(bundle("small.zip"), build_zip(entries));
    // One stem per import keeps each choice of id to one look.
    for (int i = 0; i < kImports; ++i)
        ASSERT_EQ(::link(bundle("small.zip").c_str(), bundle("app" + std::to_string(i) + ".zip").c_str()), 0);

    // Each lock the sweeping process takes waits until a thread of this process lets it
    // go on: imports go on meanwhile, as when the scheduler stops a sweep there.
    Pipe running = make_pipe();
    WatchedSweep sweeper(apps(), running);
    ASSERT_TRUE(sweeper.started());
    running.read_end.reset();
    // Each import answers one line: "+" and the id, or "-" and the error text.
    Child importer = Child::start({ Stdio::captured, Stdio::inherited }, [&] {
        running.write_end.reset();
        auto deadline = std::chrono::steady_clock::now() + kBudget;
        std::string lines;
        for (int i = 0; i < kImports && std::chrono::steady_clock::now() < deadline; ++i) {
            auto info = import(apps(), bundle("app" + std::to_string(i) + ".zip"));
            lines += info ? "+" + info->id + "\n" : "-" + std::to_string(i) + ": " + info.error_text() + "\n";
        }
        (void)!::write(STDOUT_FILENO, lines.data(), lines.size());
    });
    std::thread holder([&] {
        while (sweeper.next() != WatchedSweep::Call::kEnded) { }
    });
    Finished imported = importer.wait();
    running.write_end.reset();
    holder.join();
    EXPECT_EQ(sweeper.finish(), "swept");
    ASSERT_EQ(imported.exit_status, 0);

    std::vector<std::string> failures;
    std::set<std::string> ids;
    std::istringstream lines(imported.out);
    for (std::string line; std::getline(lines, line);)
        line.starts_with('+') ? (void)ids.insert(line.substr(1)) : failures.push_back(line.substr(1));
    EXPECT_EQ(failures, std::vector<std::string> {});
    EXPECT_GT(ids.size(), 0u);
    EXPECT_EQ(names_in(apps()), ids) << "an orphan stands in the apps directory";
    std::vector<std::string> broken;
    for (const std::string& id : ids) {
        std::string dir = apps() + "/" + id;
        bool whole = files_below(dir) == kFiles + 2 && read_file(dir + "/index.html") == "<h1>small</h1>";
        for (int i = 0; whole && i < kFiles; ++i)
            whole = read_file(dir + "/files/" + std::to_string(i)) == "file " + std::to_string(i);
        if (!whole)
            broken.push_back(id);
    }
    EXPECT_EQ(broken, std::vector<std::string> {});
}

// The id was free when the import chose it, but something took it before the app
// was moved in (another instance of the program, a storage command): the app goes
// to the next free id and the other entry stays as it was.
TEST_F(StagedImportTest, AnIdTakenMeanwhileGoesToTheNextFreeId)
{
    write_large_bundle(bundle("game.zip"), 8);
    WatchedImport running(apps(), bundle("game.zip"));
    ASSERT_TRUE(running.started());
    WatchedImport::Call call;
    while ((call = running.next()) == WatchedImport::Call::kCreate) { }
    ASSERT_EQ(call, WatchedImport::Call::kRename) << "the app is moved in by a rename";
    ASSERT_EQ(::mkdir((apps() + "/game").c_str(), 0777), 0);
    write_file(apps() + "/game/mine.txt", "kept");

    EXPECT_EQ(running.finish(), R"({"id":"game-2","name":"game"})");
    EXPECT_EQ(names_in(apps() + "/game"), std::set<std::string> { "mine.txt" });
    EXPECT_EQ(read_file(apps() + "/game-2/.trelvo-desktop.json"), R"({"name":"game"})");
    EXPECT_EQ(list_apps(apps()), (std::vector<AppInfo> { { "game-2", "game" } }));
    EXPECT_EQ(names_in(data()), std::set<std::string> { "apps" });
}

TEST_F(StagedImportTest, AnAppsPathThatIsAFileFailsWithTheSystemsText)
{
    ASSERT_EQ(::rmdir(apps().c_str()), 0);
    write_file(apps(), "in the way");
    write_file(bundle("site.zip"), build_zip({ stored_entry("index.html", "x") }));
    auto info = import(apps(), bundle("site.zip"));
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error_text(), "Not a directory (os error 20)");
    EXPECT_EQ(read_file(apps()), "in the way");
    EXPECT_EQ(names_in(data()), std::set<std::string> { "apps" });
}

// From here on renameat2 fails with `error` in this process, as it does on a file
// system that cannot refuse to replace (NFS: EINVAL) or a kernel without it (ENOSYS).
bool refuse_renameat2(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return install_filter(filter) == 0;
}

class WithoutRenameNoReplaceTest : public StagedImportTest, public ::testing::WithParamInterface<int> { };

TEST_P(WithoutRenameNoReplaceTest, ImportsAndNeverReplacesAnEntry)
{
    write_file(bundle("game.zip"), build_zip({ stored_entry("index.html", "new") }));
    ASSERT_EQ(::mkdir((apps() + "/game").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("nowhere", (apps() + "/game-3").c_str()), 0);
    auto child = Child::start({}, [&] {
        // The C library may report a missing system call as EINVAL.
        if (!refuse_renameat2(GetParam()) || ::renameat2(AT_FDCWD, "a", AT_FDCWD, "b", RENAME_NOREPLACE) == 0
            || (errno != GetParam() && errno != EINVAL))
            ::_exit(2);
        auto first = import(apps(), bundle("game.zip"));
        auto second = import(apps(), bundle("game.zip"));
        bool expected = first && first->id == "game-2" && !second && second.error_text() == "File exists (os error 17)";
        ::_exit(expected ? 0 : 1);
    });
    ASSERT_EQ(child.wait().exit_status, 0);
    EXPECT_EQ(names_in(apps()), (std::set<std::string> { "game", "game-2", "game-3" }));
    EXPECT_EQ(names_in(apps() + "/game"), std::set<std::string> {});
    EXPECT_EQ(read_file(apps() + "/game-2/index.html"), "new");
    EXPECT_EQ(names_in(data()), std::set<std::string> { "apps" });
}

INSTANTIATE_TEST_SUITE_P(Errors, WithoutRenameNoReplaceTest, ::testing::Values(EINVAL, ENOSYS),
    [](const auto& info) { return info.param == EINVAL ? std::string("Einval") : std::string("Enosys"); });

// Where no staging area can be had, the import still works, filling the app
// directory where it stands and removing it again on failure.
TEST_F(StagedImportTest, WithoutAStagingAreaTheAppIsFilledInPlace)
{
    write_file(staging_root(apps()), "a file in the way");
    write_file(bundle("site.zip"), build_zip({ stored_entry("index.html", "x") }));
    auto info = import(apps(), bundle("site.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(list_apps(apps()), std::vector<AppInfo> { *info });
    write_file(bundle("bad.zip"), build_zip({ stored_entry("index.html", "x"), stored_entry("index.html/a", "y") }));
    EXPECT_EQ(import(apps(), bundle("bad.zip")).error_text(), "File exists (os error 17)");
    EXPECT_EQ(names_in(apps()), std::set<std::string> { "site" });
}

// An apps directory reached through a link on another file system cannot take a
// directory from the staging area by rename; the app is filled in place there.
TEST_F(StagedImportTest, AnAppsDirectoryOnAnotherFileSystemIsFilledInPlace)
{
    struct stat shm {
    }, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(data().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    char made[] = "/dev/shm/trelvo-apps-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    std::unique_ptr<char, void (*)(char*)> elsewhere(made, [](char* path) { std::filesystem::remove_all(path); });
    ASSERT_EQ(::rmdir(apps().c_str()), 0);
    ASSERT_EQ(::symlink(made, apps().c_str()), 0);
    write_file(bundle("site.zip"), build_zip({ stored_entry("index.html", "x") }));
    auto info = import(apps(), bundle("site.zip"));
    ASSERT_TRUE(info) << info.error_text();
    EXPECT_EQ(read_file(std::string(made) + "/site/index.html"), "x");
    EXPECT_EQ(names_in(data()), std::set<std::string> { "apps" });
}

} // namespace
} // namespace trelvo::importer
