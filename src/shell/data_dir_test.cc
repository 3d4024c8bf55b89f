#include "shell/data_dir.h"

#include <gtest/gtest.h>

namespace trelvo::shell {
namespace {

struct Case {
    const char* name;
    DataDirSources sources;
    const char* expected;
};

class DataDirFor : public ::testing::TestWithParam<Case> { };

TEST_P(DataDirFor, FollowsTheXdgRuleThenHomeThenThePasswordEntry)
{
    auto dir = data_dir_for("com.trelvo.desktop", GetParam().sources);
    EXPECT_EQ(dir ? *dir : "error: " + dir.error_text(), GetParam().expected);
}

Result<std::string> no_entry() { return Error("user id 54321 has no password entry"); }

INSTANTIATE_TEST_SUITE_P(Cases, DataDirFor,
    ::testing::ValuesIn(std::vector<Case> {
        { "AbsoluteXdg", { "/x/data", "/home/a", std::string("/home/p") }, "/x/data/com.trelvo.desktop" },
        { "RelativeXdgIsIgnored", { "x/data", "/home/a", std::string("/home/p") },
            "/home/a/.local/share/com.trelvo.desktop" },
        { "EmptyXdgIsIgnored", { "", "/home/a", std::string("/home/p") }, "/home/a/.local/share/com.trelvo.desktop" },
        { "HomeWithoutXdg", { std::nullopt, "/home/a", std::string("/home/p") },
            "/home/a/.local/share/com.trelvo.desktop" },
        { "EmptyHomeFallsBackToPasswordEntry", { std::nullopt, "", std::string("/home/p") },
            "/home/p/.local/share/com.trelvo.desktop" },
        { "UnsetHomeFallsBackToPasswordEntry", { std::nullopt, std::nullopt, std::string("/home/p") },
            "/home/p/.local/share/com.trelvo.desktop" },
        { "NothingAtAll", { std::nullopt, "", no_entry() },
            "error: unable to find the home directory: HOME is empty or unset and user id 54321 has no password entry" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace trelvo::shell
