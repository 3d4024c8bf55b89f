/*
 * Tests percent decoding, then load_asset against the launcher's embedded asset table. The cases
 * cover the decoded body and headers, keys that only resemble a real one, and an entry whose bytes
 * do not decode as Brotli.
 */
#include "shell/asset_response.h"

#include <gtest/gtest.h>

#include "context/app_context.h"

namespace trelvo::shell {
namespace {

TEST(PercentDecodePath, DecodesEscapesAndKeepsBrokenOnes)
{
    EXPECT_EQ(percent_decode_path("/Grift%20Variable-VF.ttf"), "/Grift Variable-VF.ttf");
    EXPECT_EQ(percent_decode_path("/a%2fb%2F"), "/a/b/");
    EXPECT_EQ(percent_decode_path("/100%"), "/100%");
    // A lone "%" and "%4" at the end both lack two hex digits, and "%zz" has none, so all of them
    // stay literal.
    EXPECT_EQ(percent_decode_path("/%zz%4"), "/%zz%4");
}

TEST(LoadAsset, ServesTheDecompressedEntryWithItsContentType)
{
    context::AssetTable table = context::launcher_assets();
    auto font = load_asset(table, "/Grift%20Variable-VF.ttf");
    ASSERT_TRUE(font) << font.error_text();
    ASSERT_TRUE(font->has_value());
    EXPECT_EQ((*font)->body.size(), 805360u);
    EXPECT_EQ((*font)->content_type, "font/ttf");

    auto page = load_asset(table, "/index.html");
    ASSERT_TRUE(page && page->has_value());
    EXPECT_EQ((*page)->media_type, "text/html");
    EXPECT_EQ((*page)->content_type, "text/html; charset=utf-8");
    EXPECT_EQ((*page)->body.rfind("<!DOCTYPE html>", 0), 0u);

    auto logo = load_asset(table, "/logo.svg");
    ASSERT_TRUE(logo && logo->has_value());
    EXPECT_EQ((*logo)->content_type, "image/svg+xml; charset=utf-8");
}

TEST(LoadAsset, AnswersNothingForAnUnknownKey)
{
    context::AssetTable table = context::launcher_assets();
    // The lookup is exact after decoding. There is no index for "/", no case folding, and no
    // tolerance for a missing leading slash or an extra trailing one.
    for (const char* path :
        { "/", "/index.htm", "/INDEX.html", "index.html", "/index.html/", "/Grift Variable-VF.TTF" }) {
        auto asset = load_asset(table, path);
        ASSERT_TRUE(asset) << path;
        EXPECT_FALSE(asset->has_value()) << path;
    }
}

TEST(LoadAsset, ReportsADamagedEntry)
{
    static constexpr uint8_t kGarbage[] = { 0xff, 0xff, 0xff, 0xff };
    // A one-entry table whose data fails to decode, so the error text starts with the path that
    // load_asset puts in front.
    context::AssetEntry entries[] = { { "/x.html", kGarbage } };
    auto asset = load_asset(context::AssetTable { entries, {}, {} }, "/x.html");
    ASSERT_FALSE(asset);
    EXPECT_EQ(asset.error_text().rfind("/x.html: damaged Brotli data", 0), 0u) << asset.error_text();
}

} // namespace
} // namespace trelvo::shell
