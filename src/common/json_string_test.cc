/*
 * Checks json_string on an empty text, escapes, control characters, valid UTF-8 kept raw and an
 * invalid byte replaced; a slash stays unescaped.
 */
#include "common/json_string.h"

#include <gtest/gtest.h>

namespace trelvo {
namespace {

TEST(JsonStringTest, EscapesAndReplacesBadBytes)
{
    EXPECT_EQ(json_string(""), R"("")");
    EXPECT_EQ(json_string("a\"b\\c/d"), R"("a\"b\\c/d")");
    EXPECT_EQ(json_string("\n\t\x01"), R"("\n\t\u0001")");
    EXPECT_EQ(json_string("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    EXPECT_EQ(json_string("bad \xFF byte"), "\"bad \xEF\xBF\xBD byte\"");
}

} // namespace
} // namespace trelvo
