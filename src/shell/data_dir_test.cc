/*
 * A parameterized suite runs data_dir_for over a table of cases, each giving both variables, the
 * password lookup's answer and the expected path or error text; the lookup lambda counts its
 * calls, so every case also checks that the password database is read exactly when the case
 * supplies an answer. A second test passes no lookup function at all.
 */
#include "shell/data_dir.h"

#include <gtest/gtest.h>

namespace trelvo::shell {
namespace {

// What the password database answers in a case; absent: the lookup must not happen.
using PasswordAnswer = std::optional<Result<std::string>>;

struct Case {
    const char* name;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
    PasswordAnswer password_home;
    const char* expected;
};

class DataDirFor : public ::testing::TestWithParam<Case> { };

TEST_P(DataDirFor, FollowsTheXdgRuleThenHomeThenThePasswordEntry)
{
    int lookups = 0;
    const Case& c = GetParam();
    DataDirSources sources { c.xdg_data_home, c.home, [&]() -> Result<std::string> {
                                ++lookups;
                                // With no answer in the case, the lambda returns an error, so an
                                // unneeded lookup shows both in the compared text and in the
                                // count.
                                return c.password_home.value_or(Error("looked up although not needed"));
                            } };
    auto dir = data_dir_for("com.trelvo.desktop", sources);
    // A failure is compared as "error: " plus its text, so one expected string covers both
    // outcomes.
    EXPECT_EQ(dir ? *dir : "error: " + dir.error_text(), c.expected);
    EXPECT_EQ(lookups, c.password_home ? 1 : 0)
        << "the password database is read only when the environment does not decide";
}

// A failed lookup for the NothingAtAll case; its text reappears at the end of that case's expected
// string.
Result<std::string> no_entry()
{
    return Error("user id 54321 has no password entry");
}

// The last argument names each instantiated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, DataDirFor,
    ::testing::ValuesIn(std::vector<Case> {
        { "AbsoluteXdg", "/x/data", "/home/a", std::nullopt, "/x/data/com.trelvo.desktop" },
        { "AbsoluteXdgWithoutHome", "/x/data", std::nullopt, std::nullopt, "/x/data/com.trelvo.desktop" },
        { "RelativeXdgIsIgnored", "x/data", "/home/a", std::nullopt, "/home/a/.local/share/com.trelvo.desktop" },
        { "EmptyXdgIsIgnored", "", "/home/a", std::nullopt, "/home/a/.local/share/com.trelvo.desktop" },
        { "HomeWithoutXdg", std::nullopt, "/home/a", std::nullopt, "/home/a/.local/share/com.trelvo.desktop" },
        { "EmptyHomeFallsBackToPasswordEntry", std::nullopt, "", std::string("/home/p"),
            "/home/p/.local/share/com.trelvo.desktop" },
        { "UnsetHomeFallsBackToPasswordEntry", std::nullopt, std::nullopt, std::string("/home/p"),
            "/home/p/.local/share/com.trelvo.desktop" },
        { "RelativeXdgAndNoHomeFallBackToPasswordEntry", "x/data", std::nullopt, std::string("/home/p"),
            "/home/p/.local/share/com.trelvo.desktop" },
        { "NothingAtAll", std::nullopt, "", no_entry(),
            "error: unable to find the home directory: HOME is empty or unset and user id 54321 has no password "
            "entry" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataDirFor, WithoutALookupNamesWhatIsMissing)
{
    // A null PasswordHomeLookup makes data_dir_for supply its own text where the lookup's error
    // would go.
    auto dir = data_dir_for("com.trelvo.desktop", DataDirSources { std::nullopt, std::nullopt, nullptr });
    EXPECT_EQ(dir ? *dir : dir.error_text(),
        "unable to find the home directory: HOME is empty or unset and no password entry was looked up");
}

} // namespace
} // namespace trelvo::shell
