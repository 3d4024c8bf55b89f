/*
 * Checks the emitter's output text exactly: how bytes are encoded into literals and how asset
 * entries are ordered.
 */
#include "context/generator/cpp_emit.h"

#include <gtest/gtest.h>

namespace trelvo::context {
namespace {

TEST(CppStringLiteral, EscapesEverythingThatIsNotPlainText)
{
    EXPECT_EQ(cpp_string_literal(""), "\"\"");
    EXPECT_EQ(cpp_string_literal("a b"), "\"a b\"");
    // Quote, backslash, '?' and every byte outside printable ASCII become three-digit octal
    // escapes. So 0xff followed by '1' becomes "\3771", and the '1' stays a separate character.
    EXPECT_EQ(cpp_string_literal(std::string("\"\\?\n\0\xff"
                                             "1",
                  7)),
        "\"\\042\\134\\077\\012\\000\\3771\"");
}

TEST(CppStringLiteral, SplitsLongTextIntoAdjacentLiterals)
{
    // Plain characters count one column each, and a new literal starts once 100 columns are
    // reached.
    std::string literal = cpp_string_literal(std::string(150, 'x'));
    EXPECT_EQ(literal, "\"" + std::string(100, 'x') + "\"\n\"" + std::string(50, 'x') + "\"");
}

TEST(EmitAssetsSource, SortsTheEntriesByPath)
{
    // Entries are sorted by path before numbering, so "/a" becomes kAsset0 although it is listed
    // second.
    std::string source = emit_assets_source("table", { { "/b", { 1 } }, { "/a", { 2, 3 } } });
    size_t a = source.find("{ \"/a\"sv, std::span<const uint8_t>(kAsset0, 2) }");
    size_t b = source.find("{ \"/b\"sv, std::span<const uint8_t>(kAsset1, 1) }");
    ASSERT_NE(a, std::string::npos) << source;
    ASSERT_NE(b, std::string::npos) << source;
    EXPECT_LT(a, b);
    EXPECT_NE(source.find("context::AssetTable table()"), std::string::npos);
}

} // namespace
} // namespace trelvo::context
