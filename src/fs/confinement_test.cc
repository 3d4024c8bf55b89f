// Nothing a storage command is given reaches outside the app's storage root.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "common/create_dirs.h"
#include "fs/fs.h"
#include "fs/testing/storage_test_support.h"
#include "testing/long_real_path.h"

namespace trelvo::fs {
namespace {

using testing::outcome;

struct Command {
    std::string name;
    std::function<std::string(const appdata::AppHandle&, const std::string& path)> run;
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> kCommands {
        { "fs_read_file",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_read_file(app, "app", path));
            } },
        { "fs_read_text",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_read_text(app, "app", path));
            } },
        { "fs_write_file",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_write_file(app, "app", path, { 1 }));
            } },
        { "fs_write_text",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_write_text(app, "app", path, "x"));
            } },
        { "fs_remove",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_remove(app, "app", path, false));
            } },
        { "fs_remove_recursive",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_remove(app, "app", path, true));
            } },
        { "fs_exists",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_exists(app, "app", path));
            } },
        { "fs_read_dir",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_read_dir(app, "app", path));
            } },
        { "fs_mkdir",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_mkdir(app, "app", path, false));
            } },
        { "fs_mkdir_recursive",
            [](const appdata::AppHandle& app, const std::string& path) {
                return outcome(fs_mkdir(app, "app", path, true));
            } },
        { "fs_stat",
            [](const appdata::AppHandle& app, const std::string& path) { return outcome(fs_stat(app, "app", path)); } },
    };
    return kCommands;
}

// Every path below the directory with what it holds, links as their targets' text.
std::string snapshot(const std::string& directory)
{
    std::string listing;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        listing += entry.path().string() + "=";
        if (entry.is_symlink())
            listing += "link:" + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            listing += trelvo::testing::read_file(entry.path().string());
        listing += "\n";
    }
    return listing;
}

// Links inside the storage that lead outside it, and paths that try to climb out.
class LeavingTheStorage : public testing::StorageTest, public ::testing::WithParamInterface<Command> {
protected:
    void SetUp() override
    {
        make_storage({});
        ASSERT_TRUE(create_dir_all(temp / "outside/dir"));
        trelvo::testing::write_file(temp / "outside/file", "outside");
        trelvo::testing::write_file(temp / "outside/dir/inner", "inner");
        testing::make_link(temp / "outside/file", stored("to_file"));
        testing::make_link(temp / "outside/dir", stored("to_dir"));
        ASSERT_TRUE(create_dir_all(root("other")));
        trelvo::testing::write_file(root("other") + "/theirs", "theirs");
        testing::make_link("../../other/data", stored("to_other"));
    }
};

TEST_P(LeavingTheStorage, IsRefusedAndTouchesNothingOutside)
{
    std::string before = snapshot(temp / "outside") + snapshot(root("other"));
    for (std::string path : { "to_file", "to_dir", "to_dir/inner", "to_dir/new", "to_dir/new/deeper", "to_other/theirs",
             "../other/data/theirs", "..", "../../../outside/file", "a/../../x" }) {
        EXPECT_EQ(GetParam().run(app, path), "Path escapes the app data directory.") << path;
    }
    EXPECT_EQ(snapshot(temp / "outside") + snapshot(root("other")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LeavingTheStorage, ::testing::ValuesIn(commands()), [](const auto& info) { return info.param.name; });

// A dangling link inside the storage whose destination lies outside: whatever each
// command answers, nothing comes into being there.
class DanglingLinkOutside : public testing::StorageTest, public ::testing::WithParamInterface<Command> { };

TEST_P(DanglingLinkOutside, CreatesNothingWhereItLeads)
{
    make_storage({});
    ASSERT_TRUE(create_dir_all(temp / "outside"));
    testing::make_link(temp / "outside/target", stored("dangling"));
    for (std::string path : { "dangling", "dangling/", "dangling/new", "dangling/new/deeper" })
        GetParam().run(app, path);
    EXPECT_EQ(snapshot(temp / "outside"), "");
    EXPECT_TRUE(testing::exists_no_follow(stored("dangling")));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, DanglingLinkOutside, ::testing::ValuesIn(commands()), [](const auto& info) { return info.param.name; });

// What a command answers for a path whose real form cannot be had: the existence tests
// count it as an entry whose status cannot be read; every other command fails with
// the system's text.
std::string answer_when_unreadable(const std::string& command, const std::string& path, const std::string& text)
{
    if (command == "fs_exists" || command == "fs_stat" || command.starts_with("fs_remove"))
        return "ok";
    if (command == "fs_read_dir")
        return "Directory not found: " + path;
    return text;
}

// Paths whose real form the system cannot give although the kernel follows them, or
// that lead nowhere: a short path that reaches a folder outside through a real form
// longer than PATH_MAX, and a link loop. Every command answers the system's text and
// nothing outside is read, made or removed, nor found to exist.
class UnresolvablePaths : public testing::StorageTest, public ::testing::WithParamInterface<Command> {
protected:
    void SetUp() override
    {
        make_storage({});
        ASSERT_TRUE(create_dir_all(temp / "outside/folder"));
        for (int i = 0; i < 20; ++i)
            trelvo::testing::write_file(temp / ("outside/folder/file" + std::to_string(i)), "outside");
        long_way = trelvo::testing::make_long_way(root(), temp / "outside/folder");
        testing::make_link("loop", stored("loop"));
    }

    std::string long_way;
};

TEST_P(UnresolvablePaths, AreRefusedWithTheSystemsText)
{
    std::string before = snapshot(temp / "outside");
    const struct {
        std::string path;
        std::string answer;
    } kPaths[] = {
        { long_way, "File name too long (os error 36)" },
        { long_way + "/file0", "File name too long (os error 36)" },
        { long_way + "/new", "File name too long (os error 36)" },
        { long_way + "/new/deeper", "File name too long (os error 36)" },
        { "loop", "Too many levels of symbolic links (os error 40)" },
        { "loop/new", "Too many levels of symbolic links (os error 40)" },
    };
    for (const auto& row : kPaths)
        EXPECT_EQ(GetParam().run(app, row.path), answer_when_unreadable(GetParam().name, row.path, row.answer))
            << row.path.substr(0, 20);
    EXPECT_FALSE(fs_exists(app, "app", long_way + "/file0").value());
    EXPECT_FALSE(fs_stat(app, "app", long_way + "/file0")->has_value());
    EXPECT_EQ(snapshot(temp / "outside"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnresolvablePaths, ::testing::ValuesIn(commands()), [](const auto& info) { return info.param.name; });

// A directory of the storage that its user cannot search: what lies below it cannot
// be judged, so it is refused with the system's text, not taken for missing, and the
// existence tests find nothing there.
class UnsearchableAncestor : public testing::StorageTest { };

TEST_F(UnsearchableAncestor, IsRefusedNotTakenForMissing)
{
    make_storage({ "locked/", "locked/file" });
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(stored("locked").c_str(), 0700), 0);
    std::string answer = testing::run_as_nobody([&] {
        std::string out;
        for (const Command& command : commands())
            out += command.name + ": " + command.run(app, "locked/file") + "\n";
        out += fs_exists(app, "app", "locked/file").value() ? "exists" : "absent";
        return out;
    });
    std::string expected;
    for (const Command& command : commands())
        expected += command.name + ": "
            + answer_when_unreadable(command.name, "locked/file", "Permission denied (os error 13)") + "\n";
    EXPECT_EQ(answer, expected + "absent");
    EXPECT_EQ(trelvo::testing::read_file(stored("locked/file")), "content of locked/file");
}

// A link inside the storage that leads inside it: every command acts on what it leads to.
class FollowingALinkInside : public testing::StorageTest { };

TEST_F(FollowingALinkInside, EveryCommandActsOnTheTarget)
{
    make_storage({ "dir/", "dir/file" });
    testing::make_link(stored("dir/file"), stored("to_file"));
    testing::make_link(stored("dir"), stored("to_dir"));
    EXPECT_EQ(outcome(fs_read_text(app, "app", "to_file")), "ok");
    EXPECT_EQ(*fs_read_text(app, "app", "to_file"), "content of dir/file");
    ASSERT_TRUE(fs_write_text(app, "app", "to_dir/file", "rewritten"));
    EXPECT_EQ(trelvo::testing::read_file(stored("dir/file")), "rewritten");
    EXPECT_TRUE(fs_exists(app, "app", "to_dir/file").value());
    EXPECT_TRUE(fs_stat(app, "app", "to_dir")->value().is_directory);
    EXPECT_EQ(fs_read_dir(app, "app", "to_dir")->size(), 1u);
    ASSERT_TRUE(fs_mkdir(app, "app", "to_dir/sub", false));
    EXPECT_TRUE(testing::is_directory(stored("dir/sub")));
    ASSERT_TRUE(fs_remove(app, "app", "to_dir/sub", false));
    EXPECT_FALSE(testing::exists_no_follow(stored("dir/sub")));
}

} // namespace
} // namespace trelvo::fs
