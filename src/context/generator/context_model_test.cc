/*
 * Tests the build-time parsers against small JSON texts and against the checked-in configuration.
 * Most tests are table-driven. Each case names itself through the instantiation's name lambda and
 * compares either parsed fields or the exact error text, so any change to a parser's message must
 * be made in these tables too. Every capability case resolves against the catalogue parsed from
 * kCatalogue and the one window from main_window, so those two helpers shape what the capability
 * tables expect.
 */
#include "context/generator/context_model.h"

#include <gtest/gtest.h>

#include "testing/scoped_temp_dir.h"

namespace trelvo::context {
namespace {

struct VersionCase {
    const char* name;
    const char* text;
    const char* expected; // "major.minor.patch|pre|build" or the error text
};

class ParseVersion : public ::testing::TestWithParam<VersionCase> { };

TEST_P(ParseVersion, ReadsMajorMinorPatchAndTheOptionalParts)
{
    // On success the parts are joined with '|', so "1.20.3-beta.2+exp.sha" becomes
    // "1.20.3|beta.2|exp.sha" and an absent part leaves an empty field, as in "0.1.0||". On
    // failure the error text is compared instead, which lets success and refusal share one table.
    auto version = parse_version(GetParam().text);
    std::string got = version ? std::to_string(version->major) + "." + std::to_string(version->minor) + "."
            + std::to_string(version->patch) + "|" + version->pre_release + "|" + version->build_metadata
                              : version.error_text();
    EXPECT_EQ(got, GetParam().expected);
}

// Leading zeros, letters and too few parts share one message that quotes the input; a '-' or '+'
// with nothing after it gets its own message.
INSTANTIATE_TEST_SUITE_P(Cases, ParseVersion,
    ::testing::ValuesIn(std::vector<VersionCase> {
        { "Plain", "0.1.0", "0.1.0||" },
        { "PreAndBuild", "1.20.3-beta.2+exp.sha", "1.20.3|beta.2|exp.sha" },
        { "TwoParts", "1.2", "version \"1.2\" is not MAJOR.MINOR.PATCH" },
        { "LeadingZero", "01.2.3", "version \"01.2.3\" is not MAJOR.MINOR.PATCH" },
        { "Letters", "1.x.3", "version \"1.x.3\" is not MAJOR.MINOR.PATCH" },
        { "EmptyPre", "1.2.3-", "version \"1.2.3-\" has a malformed pre-release part" },
        { "EmptyBuild", "1.2.3+", "version \"1.2.3+\" has malformed build metadata" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Everything except the window is fixed: a null content_security_policy and the single capability
// name "c". The parameterised cases can therefore vary only the window, and `window` must itself
// be one JSON object for the result to be valid JSON.
std::string config_with_window(const std::string& window)
{
    return R"({"product_name":"P","version":"1.0.0","identifier":"a.b","package":{"name":"p"},
        "windows":[)"
        + window + R"(],"security":{"content_security_policy":null,"capabilities":["c"]},
        "build":{"page_sources":"v","assets":["index.html"]},
        "packaging":{"window_icon_pixels":"i.rgba","icons":[]}})";
}

// Only label, title, start_page and the size are given, so decorations must come out at its
// default of true, and a null policy is expected as an empty string.
TEST(ParseConfig, ReadsAWindowWithDefaultsForWhatItLeavesOut)
{
    auto config = parse_config(
        config_with_window(R"({"label":"main","title":"T","start_page":"index.html","width":900,"height":700})"));
    ASSERT_TRUE(config) << config.error_text();
    ASSERT_EQ(config->windows.size(), 1u);
    EXPECT_EQ(config->windows[0].width, 900);
    EXPECT_TRUE(config->windows[0].decorations);
    EXPECT_EQ(config->content_security_policy, "");
    EXPECT_EQ(config->capability_names, std::vector<std::string> { "c" });
}

struct ConfigErrorCase {
    const char* name;
    const char* window;
    const char* error;
};

class ParseConfigErrors : public ::testing::TestWithParam<ConfigErrorCase> { };

// Each window text must be refused with exactly the listed message; messages locate the fault by
// path, such as "windows[0].width".
TEST_P(ParseConfigErrors, NamesTheProblem)
{
    auto config = parse_config(config_with_window(GetParam().window));
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error_text(), GetParam().error);
}

// TooSmall passes width 100 against min_width 200, which must be refused even though every member
// is well typed.
INSTANTIATE_TEST_SUITE_P(Cases, ParseConfigErrors,
    ::testing::ValuesIn(std::vector<ConfigErrorCase> {
        { "MisspeltKey", R"({"label":"main","title":"T","start_page":"i","widht":1})",
            "configuration: windows[0]: unknown member \"widht\"" },
        { "WrongType", R"({"label":"main","title":"T","start_page":"i","width":"1"})",
            "configuration: windows[0].width: expected an integer" },
        { "MissingTitle", R"({"label":"main","start_page":"i"})", "configuration: windows[0]: missing \"title\"" },
        { "BadLabel", R"({"label":"ma in","title":"T","start_page":"i"})",
            "configuration: window label \"ma in\" is not a valid window name" },
        { "TooSmall", R"({"label":"main","title":"T","start_page":"i","width":100,"height":100,"min_width":200})",
            "configuration: window \"main\" is smaller than its minimum size" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// `from` and `to` are exact substrings of the checked-in file, including the space after the
// colon, so reformatting that file fails these cases at the search step.
struct FixedSettingCase {
    const char* name;
    const char* from;
    const char* to;
    const char* error;
};

class ParseConfigFixedSettings : public ::testing::TestWithParam<FixedSettingCase> { };

// The checked-in configuration, with one setting changed to a value the shell does not honour.
TEST_P(ParseConfigFixedSettings, RefusesAValueTheShellDoesNotHonour)
{
    std::string config = testing::read_file(TRELVO_SOURCE_DIR "/trelvo.conf.json");
    // This baseline matters: without it, a refusal after the edit could come from an unrelated
    // problem already in the file.
    ASSERT_TRUE(parse_config(config)) << "the checked-in configuration is accepted";
    // Only the first occurrence is replaced. With several windows only the first changes, which
    // matches "windows[0]" in the expected messages.
    size_t at = config.find(GetParam().from);
    ASSERT_NE(at, std::string::npos) << GetParam().from;
    config.replace(at, std::string_view(GetParam().from).size(), GetParam().to);
    auto refused = parse_config(config);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error_text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseConfigFixedSettings,
    ::testing::ValuesIn(std::vector<FixedSettingCase> {
        { "Maximizable", R"("maximizable": true)", R"("maximizable": false)",
            "configuration: windows[0].maximizable is false, but the page's titlebar can always maximise the window; "
            "set it to true" },
        { "Minimizable", R"("minimizable": true)", R"("minimizable": false)",
            "configuration: windows[0].minimizable is false, but the page's titlebar can always minimise the window; "
            "set it to true" },
        { "Transparent", R"("transparent": false)", R"("transparent": true)",
            "configuration: windows[0].transparent is true, but the shell paints the window opaque; set it to false" },
        { "FileDrops", R"("file_drops_to_shell": true)", R"("file_drops_to_shell": false)",
            "configuration: windows[0].file_drops_to_shell is false, but the shell always takes file drops itself; "
            "set it to true" },
        { "ZoomHotkeys", R"("zoom_hotkeys": false)", R"("zoom_hotkeys": true)",
            "configuration: windows[0].zoom_hotkeys is true, but the web view has no keyboard zoom; set it to false" },
        { "GtkApplicationId", R"("identifier_as_gtk_application_id": false)",
            R"("identifier_as_gtk_application_id": true)",
            "configuration: identifier_as_gtk_application_id is true, but the shell runs without a GTK application "
            "id; set it to false" },
        { "PageApiGlobal", R"("page_api_global": true)", R"("page_api_global": false)",
            "configuration: security.page_api_global is false, but the shell always gives the page its API as a "
            "global object; set it to true" },
        { "LocalFileScheme", R"("local_file_scheme": false)", R"("local_file_scheme": true)",
            "configuration: security.local_file_scheme is true, but the shell has no scheme that serves local "
            "files; set it to false" },
        { "ContentSecurityPolicy", R"("content_security_policy": null)",
            R"("content_security_policy": "default-src 'self'")",
            "configuration: security.content_security_policy is set, but the shell sends the page no content "
            "security policy; set it to null" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseConfig, RefusesTextThatIsNotJson)
{
    auto config = parse_config("{");
    ASSERT_FALSE(config);
    // Only the prefix is checked, because the rest is the JSON library's exception message;
    // rfind(prefix, 0) returns 0 only when the text starts with the prefix.
    EXPECT_EQ(config.error_text().rfind("configuration: [json.exception.parse_error", 0), 0u) << config.error_text();
}

// The permissions a:default and a:allow-two overlap on "a.two", which lets a denial be tested
// against a command that another grant also allows.
const char* kCatalogue = R"({"commands":["a.one","a.two","b.one"],
    "permissions":{"a:default":["a.one","a.two"],"a:allow-two":["a.two"],"b:allow-one":["b.one"]}})";

// One window labelled "main" with all other members at their defaults; a capability naming any
// other label is refused.
std::vector<WindowModel> main_window()
{
    WindowModel window;
    window.label = "main";
    return { window };
}

// Grants are listed with b first, yet the expected order follows the catalogue. The grants give
// a.one, a.two and b.one; denying a:allow-two removes a.two, leaving a.one and b.one. Setting
// "pages" to "local" sets local_pages_only.
TEST(ParseCapability, ResolvesGrantsMinusDenialsInCatalogueOrder)
{
    auto catalogue = parse_catalogue(kCatalogue);
    ASSERT_TRUE(catalogue) << catalogue.error_text();
    auto capability = parse_capability(R"({"identifier":"c","windows":["main"],"pages":"local",
        "grants":["b:allow-one","a:default"],"deny":["a:allow-two"],"fs_scope":{"allow":["$DATA/**"]}})",
        *catalogue, main_window());
    ASSERT_TRUE(capability) << capability.error_text();
    EXPECT_EQ(capability->allowed_commands, (std::vector<std::string> { "a.one", "b.one" }));
    EXPECT_TRUE(capability->local_pages_only);
    EXPECT_EQ(capability->fs_allow, std::vector<std::string> { "$DATA/**" });
}

struct CapabilityErrorCase {
    const char* name;
    const char* json;
    const char* error;
};

class ParseCapabilityErrors : public ::testing::TestWithParam<CapabilityErrorCase> { };

TEST_P(ParseCapabilityErrors, NamesTheProblem)
{
    auto catalogue = parse_catalogue(kCatalogue);
    ASSERT_TRUE(catalogue);
    auto capability = parse_capability(GetParam().json, *catalogue, main_window());
    ASSERT_FALSE(capability);
    EXPECT_EQ(capability.error_text(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCapabilityErrors,
    ::testing::ValuesIn(std::vector<CapabilityErrorCase> {
        { "UnknownGrant",
            R"({"identifier":"c","windows":["main"],"pages":"local","grants":["x:y"],"fs_scope":{"allow":[]}})",
            "capability \"c\": the catalogue has no permission \"x:y\"" },
        { "UnknownWindow",
            R"({"identifier":"c","windows":["other"],"pages":"local","grants":[],"fs_scope":{"allow":[]}})",
            "capability \"c\": no window is labelled \"other\"" },
        { "BadPages", R"({"identifier":"c","windows":["main"],"pages":"remote","grants":[],"fs_scope":{"allow":[]}})",
            "capability \"c\": \"pages\" must be \"local\" or \"any\"" },
        { "BadScope",
            R"({"identifier":"c","windows":["main"],"pages":"local","grants":[],"fs_scope":{"allow":["/etc"]}})",
            "capability \"c\": file-system scope \"/etc\" is neither \"$DATA\" nor \"$DATA/**\"" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A permission that lists a command missing from "commands" is refused while the catalogue is
// parsed, before any capability uses it.
TEST(ParseCatalogue, RefusesAPermissionForAnUnknownCommand)
{
    auto catalogue = parse_catalogue(R"({"commands":["a.one"],"permissions":{"a:x":["a.two"]}})");
    ASSERT_FALSE(catalogue);
    EXPECT_EQ(catalogue.error_text(), "catalogue.permissions.a:x: \"a.two\" is not a command of the catalogue");
}

} // namespace
} // namespace trelvo::context
