/*
 * Tests develop-mode parsing two ways. A table feeds argument lists straight to parse_develop_args
 * with a fixed program path placed first, while the process tests run the develop_args_probe
 * program as a child with real arguments, checking end to end the reading of a process's own
 * command line, including empty and non-UTF-8 arguments. A JSON test pins the key order and the
 * null for an absent title.
 */
#include "main/develop_mode.h"

#include "testing/child_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace trelvo::main {
namespace {

struct ArgsCase {
    std::string name;
    std::vector<std::string> args; // after the program path
    std::optional<DevelopMode> mode;
};

class ParseDevelopArgsTest : public ::testing::TestWithParam<ArgsCase> { };

TEST_P(ParseDevelopArgsTest, ReadsTheCommandLine)
{
    // Prepends a program path because the parser starts at index 1; the table's args are only what
    // follows it.
    std::vector<std::string> args { "/usr/bin/trelvo-desktop" };
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(parse_develop_args(args), GetParam().mode);
}

const std::string kUrl = "http://localhost:5173/";

// An option takes the next argument whatever it is, so in UrlTakesTheDevelopFlag "--develop"
// becomes the URL and develop stays off; options must match exactly, so "--url=..." and capitals
// are skipped like any other argument, and "--" ends nothing.
INSTANTIATE_TEST_SUITE_P(Table, ParseDevelopArgsTest,
    ::testing::ValuesIn(std::vector<ArgsCase> {
        { "NoArguments", {}, std::nullopt },
        { "DevelopAlone", { "--develop" }, std::nullopt },
        { "UrlWithoutDevelop", { "--url", kUrl }, std::nullopt },
        { "DevelopThenUrl", { "--develop", "--url", kUrl }, DevelopMode { kUrl, std::nullopt } },
        { "UrlThenDevelop", { "--url", kUrl, "--develop" }, DevelopMode { kUrl, std::nullopt } },
        { "WithTitle", { "--develop", "--url", kUrl, "--title", "My App" }, DevelopMode { kUrl, "My App" } },
        { "UrlTakesTheDevelopFlag", { "--url", "--develop" }, std::nullopt },
        { "TrailingUrlLeavesNoUrl", { "--develop", "--url", kUrl, "--url" }, std::nullopt },
        { "LastUrlWins", { "--develop", "--url", "http://a/", "--url", "http://b/" },
            DevelopMode { "http://b/", std::nullopt } },
        { "TrailingTitleLeavesNoTitle", { "--develop", "--url", kUrl, "--title", "T", "--title" },
            DevelopMode { kUrl, std::nullopt } },
        { "JoinedWithEqualsIsNoOption", { "--develop", "--url=" + kUrl }, std::nullopt },
        { "CapitalsAreNoOption", { "--DEVELOP", "--url", kUrl }, std::nullopt },
        { "EmptyUrl", { "--develop", "--url", "" }, DevelopMode { "", std::nullopt } },
        { "UrlTakenVerbatim", { "--develop", "--url", " not a url %41 " },
            DevelopMode { " not a url %41 ", std::nullopt } },
        { "TitleWithoutDevelop", { "--title", "T" }, std::nullopt },
        { "OtherArgumentsIgnored", { "x", "--develop", "-v", "--url", kUrl, "--", "--title", "T", "y" },
            DevelopMode { kUrl, "T" } },
    }),
    [](const auto& info) { return info.param.name; });

TEST(ParseDevelopArgsTest, TheProgramPathIsNeverExamined)
{
    // Here "--develop" sits at index 0, so only "--url" and the URL are examined and develop stays
    // off.
    EXPECT_EQ(parse_develop_args({ "--develop", "--url", kUrl }), std::nullopt);
}

TEST(DevelopModeJsonTest, HasBothKeysInOrder)
{
    EXPECT_EQ(to_json(DevelopMode { "http://a/", "T" }), R"({"url":"http://a/","title":"T"})");
    EXPECT_EQ(to_json(DevelopMode { "http://a/", std::nullopt }), R"({"url":"http://a/","title":null})");
    EXPECT_EQ(to_json(DevelopMode { "", "say \"hi\"\n" }), R"({"url":"","title":"say \"hi\"\n"})");
}

// Runs the probe, which prints the develop mode of its own command line.
std::string probe_develop_mode(const std::vector<std::string>& args)
{
    char self[PATH_MAX] {};
    // readlink does not add a NUL, so one byte is held back and the returned length is used; the
    // probe is looked for in this test binary's own directory.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    EXPECT_GT(length, 0);
    std::string probe = std::string(self, static_cast<std::size_t>(length));
    probe = probe.substr(0, probe.rfind('/')) + "/develop_args_probe";
    // argv[0] is the probe path itself, matching the entry the parser skips.
    std::vector<std::string> argv { probe };
    argv.insert(argv.end(), args.begin(), args.end());
    trelvo::testing::Child child = trelvo::testing::start_program({ probe, argv });
    trelvo::testing::Finished finished = child.wait();
    EXPECT_EQ(finished.exit_status, 0) << probe << ": " << finished.err;
    return finished.out;
}

TEST(ProcessDevelopArgsTest, ReadsThisProcesssArguments)
{
    EXPECT_EQ(probe_develop_mode({}), "null");
    EXPECT_EQ(probe_develop_mode({ "--develop", "--url", kUrl, "--title", "T" }),
        R"({"url":"http://localhost:5173/","title":"T"})");
}

TEST(ProcessDevelopArgsTest, KeepsEmptyArguments)
{
    // The leading empty argument checks that empty entries, each ended by its own NUL in the
    // kernel's record, are kept rather than dropped, so later options keep their positions.
    EXPECT_EQ(probe_develop_mode({ "", "--develop", "--url", "", "--title", "" }), R"({"url":"","title":""})");
}

TEST(ProcessDevelopArgsTest, BadUtf8BecomesReplacementCharacters)
{
    // The lone \xFF and the unfinished \xC3 each become one replacement character, while the
    // complete two-byte sequence in the title is kept as it is.
    EXPECT_EQ(probe_develop_mode({ "--develop", "--url", "http://a/\xFF\xC3", "--title", "caf\xC3\xA9" }),
        "{\"url\":\"http://a/\xEF\xBF\xBD\xEF\xBF\xBD\",\"title\":\"caf\xC3\xA9\"}");
    // An option with a bad byte in it is not that option.
    EXPECT_EQ(probe_develop_mode({ "--develop\xFF", "--url", kUrl }), "null");
}

} // namespace
} // namespace trelvo::main
