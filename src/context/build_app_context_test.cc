/*
 * Checks the generated context against the configuration's known values and against the source
 * files it was built from. It covers the identity and main window, the main capability resolved
 * against the catalogue, the window icon, the page API script and the compressed launcher assets.
 * Tests that pass an empty asset table show that the context data does not depend on the assets.
 */
#include "context/app_context.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/scoped_temp_dir.h"

namespace trelvo::context {
namespace {

// Decompresses into a fixed 32 MiB buffer and trims it to the size Brotli reports; an asset whose
// output is larger fails the status check.
std::string decompress(std::span<const uint8_t> brotli)
{
    std::string out(32 * 1024 * 1024, '\0');
    size_t size = out.size();
    auto status = BrotliDecoderDecompress(brotli.size(), brotli.data(), &size, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(status, BROTLI_DECODER_RESULT_SUCCESS);
    out.resize(size);
    return out;
}

TEST(BuildAppContext, CarriesTheIdentityAndTheMainWindow)
{
    context::AppContext context = build_app_context(launcher_assets());
    const context::ContextData& data = *context.data;
    EXPECT_EQ(data.product_name, "Trelvo Desktop");
    EXPECT_EQ(data.identifier, "com.trelvo.desktop");
    EXPECT_EQ(data.version.major, 0u);
    EXPECT_EQ(data.version.minor, 1u);
    EXPECT_EQ(data.version.patch, 0u);
    EXPECT_EQ(data.version.pre_release, "");
    EXPECT_EQ(data.package.package_name, "trelvo-desktop");
    EXPECT_EQ(data.package.description, "Desktop shell for importing and running Trelvo apps packaged as zip bundles.");

    ASSERT_EQ(data.windows.size(), 1u);
    const context::WindowConfig* main = &data.windows[0];
    EXPECT_EQ(main->label, "main");
    EXPECT_EQ(main->title, "Trelvo Desktop");
    EXPECT_EQ(main->start_page, "index.html");
    EXPECT_EQ(main->width, 1080);
    EXPECT_EQ(main->height, 720);
    EXPECT_EQ(main->min_width, 640);
    EXPECT_EQ(main->min_height, 480);
    EXPECT_EQ(main->max_width, 0);
    EXPECT_FALSE(main->decorations);
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focus);
    EXPECT_TRUE(main->resizable);
}

TEST(BuildAppContext, ResolvesTheMainCapabilityAgainstTheCatalogue)
{
    const context::ContextData& data = *build_app_context({}).data;
    ASSERT_EQ(data.capabilities.size(), 1u);
    const context::Capability& capability = data.capabilities[0];
    EXPECT_EQ(capability.identifier, "main-capability");
    ASSERT_EQ(capability.windows.size(), 1u);
    EXPECT_EQ(capability.windows[0], "main");
    EXPECT_TRUE(capability.local_pages_only);
    // Copied to std::string so the comparison is element by element and in order; the order must
    // match the catalogue's, which parse_capability produces by walking the catalogue.
    std::vector<std::string> allowed(capability.allowed_commands.begin(), capability.allowed_commands.end());
    // Every command of the catalogue but none other; the dialog offers opening only.
    auto catalogue = nlohmann::json::parse(testing::read_file(TRELVO_SOURCE_DIR "/capabilities/catalogue.json"));
    EXPECT_EQ(allowed, catalogue.at("commands").get<std::vector<std::string>>());
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), "dialog.open"), 1);
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), "dialog.save"), 0);
    std::vector<std::string_view> fs_allow(capability.fs_allow.begin(), capability.fs_allow.end());
    EXPECT_EQ(fs_allow, (std::vector<std::string_view> { "$DATA", "$DATA/**" }));
    EXPECT_TRUE(capability.fs_deny.empty());
}

TEST(BuildAppContext, RefersToTheWindowIconPixelsInPlace)
{
    const context::WindowIcon& icon = build_app_context({}).data->window_icon;
    EXPECT_EQ(icon.width, 32);
    EXPECT_EQ(icon.height, 32);
    // 32 by 32 pixels at 4 bytes each is 4096.
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Byte 3 is the alpha of the top-left pixel.
    EXPECT_EQ(icon.rgba[3], 0) << "the corner is transparent";
    // (16 * 32 + 2) * 4 + 3 = 2123 is the alpha byte of row 16, column 2, counting from zero.
    EXPECT_EQ(icon.rgba[(16 * 32 + 2) * 4 + 3], 255) << "the fill is opaque";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.rgba.data()), icon.rgba.size()),
        testing::read_file(TRELVO_SOURCE_DIR "/icons/window-icon.rgba"));
}

TEST(BuildAppContext, CarriesThePageApiScriptWithItsKeyPlaceholder)
{
    std::string_view script = build_app_context({}).data->page_api_script;
    // The placeholder is searched with its quotes, so the script must hold it as a quoted string
    // literal.
    EXPECT_NE(script.find("\"__TRELVO_CALL_KEY__\""), std::string_view::npos);
    EXPECT_EQ(std::string(script), testing::read_file(TRELVO_SOURCE_DIR "/src/shell/page_api.js"));
}

TEST(LauncherAssets, HoldsTheThreePageFilesCompressed)
{
    context::AssetTable table = build_app_context(launcher_assets()).assets;
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_TRUE(table.global_hashes.empty());
    EXPECT_TRUE(table.page_hashes.empty());
    struct Case {
        const char* key;
        const char* file;
    };
    // Each key is the file name with a leading slash; the typeface's name contains a space.
    for (Case c : { Case { "/index.html", "index.html" }, Case { "/logo.svg", "logo.svg" },
             Case { "/Grift Variable-VF.ttf", "Grift Variable-VF.ttf" } }) {
        const context::AssetEntry* entry = table.find(c.key);
        ASSERT_NE(entry, nullptr) << c.key;
        std::string original = testing::read_file(std::string(TRELVO_SOURCE_DIR "/src/view/") + c.file);
        // Each stored asset must be smaller than its source file and decompress back to it
        // exactly.
        EXPECT_LT(entry->brotli.size(), original.size()) << c.key;
        EXPECT_EQ(decompress(entry->brotli), original) << c.key;
    }
    // Lookups are exact: a shorter name, a missing slash, another letter case and the empty path
    // all miss.
    EXPECT_EQ(table.find("/index.htm"), nullptr);
    EXPECT_EQ(table.find("index.html"), nullptr);
    EXPECT_EQ(table.find("/Index.html"), nullptr);
    EXPECT_EQ(table.find(""), nullptr);
}

} // namespace
} // namespace trelvo::context
