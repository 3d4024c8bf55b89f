/*
 * Tests the message format from both sides: parsing calls and pieces, and joining pieces with
 * their call in ByteParts. It also checks the refusal texts and that a refused add or take leaves
 * no pieces behind. Further tests cover admission by the key line alone, the key generator, and
 * the answer texts, including the base64 of every byte value.
 */
#include "shell/call_message.h"

#include <gtest/gtest.h>

namespace trelvo::shell {
namespace {

TEST(ParseCallMessage, SplitsKeyArgumentsAndName)
{
    auto message = parse_call_message("k1\n[]\n{\"a\":[1,2]}\nfs_read_file");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->key, "k1");
    EXPECT_TRUE(message->byte_texts.empty());
    EXPECT_EQ(message->args_json, "{\"a\":[1,2]}");
    EXPECT_EQ(message->name, "fs_read_file");

    // The name is everything after the args line, so line breaks in it survive, and an empty name
    // still makes a call.
    auto odd_name = parse_call_message("k\n[]\n{}\nname\nwith\nbreaks");
    ASSERT_TRUE(odd_name);
    EXPECT_EQ(odd_name->name, "name\nwith\nbreaks");
    auto empty_name = parse_call_message("k\n[]\n{}\n");
    ASSERT_TRUE(empty_name);
    EXPECT_EQ(empty_name->name, "");
}

TEST(ParseCallMessage, TakesOneLineOfBase64PerByteArgument)
{
    // The second key holds an escaped quote, which the JSON parser decodes. Its base64 line is
    // empty and decodes to no bytes.
    auto message = parse_call_message("k\n[\"data\",\"a\\\"b\"]\nAAEC/w==\n\n{\"appId\":\"x\"}\nfs_write_file");
    ASSERT_TRUE(message);
    ASSERT_EQ(message->byte_texts.size(), 2u);
    EXPECT_EQ(message->byte_texts[0].key, "data");
    EXPECT_EQ(message->byte_texts[0].base64, "AAEC/w==");
    EXPECT_EQ(message->byte_texts[1].key, "a\"b");
    EXPECT_EQ(message->byte_texts[1].base64, "");
    EXPECT_EQ(message->args_json, "{\"appId\":\"x\"}");
    EXPECT_EQ(message->name, "fs_write_file");

    auto members = decode_byte_members(*message);
    ASSERT_TRUE(members) << members.error_text();
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[0].key, "data");
    EXPECT_EQ((*members)[0].bytes, (std::vector<uint8_t> { 0, 1, 2, 255 }));
    EXPECT_EQ((*members)[1].key, "a\"b");
    EXPECT_TRUE((*members)[1].bytes.empty());
}

TEST(ParseCallMessage, RefusesWhatIsNotACall)
{
    // Each text lacks a needed line or a valid key list. "k\n{}\nlist_apps" has an object where
    // the array goes, and "[1]" has a key that is not a string. The last two have a byte key with
    // too few lines after it.
    for (const char* text : { "", "k", "k\n[]", "k\n[]\n{}", "k\n{}\nlist_apps", "k\nnot json\n{}\nx",
             "k\n[1]\nAA==\n{}\nx", "k\n[\"data\"]\n{}", "k\n[\"data\"]\nAA==\n{}" })
        EXPECT_FALSE(parse_call_message(text)) << text;
}

TEST(ParsePartMessage, ReadsTheKeyTheArgumentTheLengthAndThePiece)
{
    auto part = parse_part_message("k\n+1 300\nAAEC");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->key, "k");
    EXPECT_EQ(part->index, 1u);
    EXPECT_EQ(part->total, 300u);
    EXPECT_EQ(part->base64, "AAEC");
    // Refused heads: a call's "[]" line, one number, three numbers, a leading or doubled space, a
    // sign, a letter, sixteen digits, and a head with no line after it.
    for (const char* text : { "k\n[]\n{}\nlist_apps", "k\n+1\nAA==", "k\n+1 2 3\nAA==", "k\n+ 1\nAA==",
             "k\n+1 -2\nAA==", "k\n+1 2", "k\n+a 2\nAA==", "k\n+1  2\nAA==", "k\n+1 9999999999999999\nAA==" })
        EXPECT_FALSE(parse_part_message(text)) << text;
}

// Pieces of three arguments' bytes come ahead of the call; its lines end them.
TEST(ByteParts, JoinThePiecesAheadOfACallWithItsLines)
{
    ByteParts parts;
    // "data": 0 1 2 | 3 4 5 | 6; "other": 255 | 254.
    ASSERT_TRUE(parts.add(*parse_part_message("k\n+0 7\nAAEC")));
    // Argument 2's piece arrives between the two pieces of argument 0, and ByteParts keeps them
    // apart by index. Argument 1, "small", gets no piece and comes only on the call's line.
    ASSERT_TRUE(parts.add(*parse_part_message("k\n+2 2\n/w==")));
    ASSERT_TRUE(parts.add(*parse_part_message("k\n+0 7\nAwQF")));
    // The call's lines complete the arguments: 6 bytes of pieces plus 1 reach the announced 7, and
    // argument 2's one piece plus 1 reach its 2.
    auto call = parse_call_message("k\n[\"data\",\"small\",\"other\"]\nBg==\nCQ==\n/g==\n{}\nfs_write_file");
    ASSERT_TRUE(call);
    auto members = parts.take(*call);
    ASSERT_TRUE(members) << members.error_text();
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0].bytes, (std::vector<uint8_t> { 0, 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ((*members)[1].bytes, (std::vector<uint8_t> { 9 }));
    EXPECT_EQ((*members)[2].bytes, (std::vector<uint8_t> { 255, 254 }));
    // take swaps all pieces out, so the parts are empty after a successful call too.
    EXPECT_TRUE(parts.empty());

    // The next call starts afresh.
    auto next = parse_call_message("k\n[\"data\"]\nAA==\n{}\nfs_write_file");
    // With no pieces waiting, the byte argument is read from its line alone and no length is
    // checked.
    auto alone = parts.take(*next);
    ASSERT_TRUE(alone);
    EXPECT_EQ((*alone)[0].bytes, (std::vector<uint8_t> { 0 }));
}

// A call that names no byte argument (the page's event listeners, say) takes no
// pieces: they stay for the call they came ahead of.
TEST(ByteParts, ACallWithoutByteArgumentsTakesNoPieces)
{
    ByteParts parts;
    ASSERT_TRUE(parts.add(*parse_part_message("k\n+0 4\nAAEC")));
    // A shell command and a program command, both with "[]" keys, return no members and leave the
    // piece in place.
    for (const char* text : { "k\n[]\n{\"event\":\"app-imported\"}\nshell:event.listen", "k\n[]\n{}\nlist_apps" }) {
        auto members = parts.take(*parse_call_message(text));
        ASSERT_TRUE(members) << text << ": " << members.error_text();
        EXPECT_TRUE(members->empty());
        EXPECT_FALSE(parts.empty());
    }
    auto members = parts.take(*parse_call_message("k\n[\"data\"]\nAw==\n{}\nfs_write_file"));
    ASSERT_TRUE(members) << members.error_text();
    // The waiting 3-byte piece and the call's 1-byte line make up the announced 4.
    EXPECT_EQ((*members)[0].bytes, (std::vector<uint8_t> { 0, 1, 2, 3 }));
    EXPECT_TRUE(parts.empty());
}

// One refusal case: the pieces to add, the call to take if every add succeeds (empty where an add
// is meant to fail), and the error text expected.
struct PartsRefusalCase {
    const char* name;
    std::vector<const char*> parts;
    const char* call;
    const char* error;
};

class BytePartsRefuse : public ::testing::TestWithParam<PartsRefusalCase> { };

TEST_P(BytePartsRefuse, WithItsReasonAndLeaveNothingBehind)
{
    ByteParts parts;
    std::string error;
    for (const char* text : GetParam().parts) {
        if (auto added = parts.add(*parse_part_message(text)); !added)
            error = added.error_text();
    }
    // The call is taken only when no add failed; either way the parts must end up empty.
    if (error.empty()) {
        auto members = parts.take(*parse_call_message(GetParam().call));
        ASSERT_FALSE(members);
        error = members.error_text();
    }
    EXPECT_EQ(error, GetParam().error);
    EXPECT_TRUE(parts.empty());
}

// LongerThanAnnounced sends two 3-byte pieces against a total of 4, and AnotherLength changes the
// total from 9 to 8. FarArgument uses index 64, the first one refused. ShorterThanAnnounced
// reaches 3 + 1 of 9 bytes, and NoSuchArgument sends a piece for index 1 to a call with one byte
// key.
INSTANTIATE_TEST_SUITE_P(Cases, BytePartsRefuse,
    ::testing::ValuesIn(std::vector<PartsRefusalCase> {
        { "LongerThanAnnounced", { "k\n+0 4\nAAEC", "k\n+0 4\nAAEC" }, "",
            "call refused: a piece of bytes that does not fit the length of its argument" },
        { "AnotherLength", { "k\n+0 9\nAAEC", "k\n+0 8\nAAEC" }, "",
            "call refused: a piece of bytes that does not fit the length of its argument" },
        { "NotBase64", { "k\n+0 9\nAA*C" }, "",
            "call refused: a piece of bytes is not base64: '*' at offset 2 is not a base64 character" },
        { "FarArgument", { "k\n+64 9\nAAEC" }, "", "call refused: a piece of bytes for argument 64 of a call" },
        { "ShorterThanAnnounced", { "k\n+0 9\nAAEC" }, "k\n[\"data\"]\nAA==\n{}\nx",
            "call refused: the bytes of the argument \"data\" came to 4 bytes, not the 9 announced" },
        { "NoSuchArgument", { "k\n+1 9\nAAEC" }, "k\n[\"data\"]\nAA==\n{}\nx",
            "call refused: pieces of bytes came for an argument the call does not have" },
        { "LastLineNotBase64", { "k\n+0 4\nAAEC" }, "k\n[\"data\"]\nA*==\n{}\nx",
            "call refused: the bytes of the argument \"data\" are not base64: '*' at offset 1 is not a base64 "
            "character" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeByteMembers, RefusesTextThatIsNotBase64)
{
    // The offset counts within the base64 line, where '*' is the third character.
    auto message = parse_call_message("k\n[\"data\"]\nAA*=\n{}\nfs_write_file");
    ASSERT_TRUE(message);
    auto members = decode_byte_members(*message);
    ASSERT_FALSE(members);
    EXPECT_EQ(members.error_text(),
        "call refused: the bytes of the argument \"data\" are not base64: '*' at offset 2 is not a base64 character");
}

// Checks the length, the alphabet, and that two keys made in a row differ.
TEST(MakeCallKey, GivesSixtyFourFreshHexDigits)
{
    auto first = make_call_key();
    auto second = make_call_key();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first, *second);
}

struct AdmitCase {
    const char* name;
    const char* message;
    const char* uri;
    const char* expected;
};

class AdmitCall : public ::testing::TestWithParam<AdmitCase> { };

// As the bridge reads a message: its key and page first, then its lines.
std::string admit_and_read(std::string_view text, std::string_view key, std::string_view uri)
{
    // Admission here sees the whole text, whereas the bridge passes only the key and its break;
    // the test below shows that those alone suffice.
    if (auto admitted = admit_message(text, key, uri); !admitted)
        return admitted.error_text();
    // The same refusal text the bridge gives for an admitted message that does not parse.
    return parse_call_message(text) ? "admitted" : "call refused: the message is not a call of the page API";
}

TEST_P(AdmitCall, AdmitsOnlyKeyedCallsFromPagesOfTheAssetScheme)
{
    // Every case uses the key "secret". OldFormat has the key but no byte-key line, so it passes
    // admission and then fails parsing.
    EXPECT_EQ(admit_and_read(GetParam().message, "secret", GetParam().uri), GetParam().expected);
}

// PrefixOfKey is one character short, so a break sits where the key's last character should be.
// LookAlikeScheme adds a letter before "://".
INSTANTIATE_TEST_SUITE_P(Cases, AdmitCall,
    ::testing::ValuesIn(std::vector<AdmitCase> {
        { "Keyed", "secret\n[]\n{}\nlist_apps", "trelvo://localhost/index.html", "admitted" },
        { "WrongKey", "secreT\n[]\n{}\nlist_apps", "trelvo://localhost/index.html",
            "call refused: the message does not carry this page's key" },
        { "PrefixOfKey", "secre\n[]\n{}\nlist_apps", "trelvo://localhost/index.html",
            "call refused: the message does not carry this page's key" },
        { "NoKey", "[]\n{}\nlist_apps", "trelvo://localhost/index.html",
            "call refused: the message does not carry this page's key" },
        { "OldFormat", "secret\n{}\nlist_apps", "trelvo://localhost/index.html",
            "call refused: the message is not a call of the page API" },
        { "OtherPage", "secret\n[]\n{}\nlist_apps", "http://127.0.0.1:4000/a/index.html",
            "call refused: the web view does not show a page of the application" },
        { "LookAlikeScheme", "secret\n[]\n{}\nlist_apps", "trelvox://localhost/index.html",
            "call refused: the web view does not show a page of the application" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The message is a std::string so that cases can hold megabytes built at run time.
struct KeylessCase {
    const char* name;
    std::string message;
};

class KeylessMessage : public ::testing::TestWithParam<KeylessCase> { };

// A message without the key is refused for that alone, whatever follows its first
// line, even from a page of the application: nothing after the key is read.
TEST_P(KeylessMessage, IsRefusedByItsFirstLineAlone)
{
    // A 64-character key, the length make_call_key produces.
    const std::string key(64, 'k');
    EXPECT_EQ(admit_and_read(GetParam().message, key, "trelvo://localhost/index.html"),
        "call refused: the message does not carry this page's key");
}

// The cases are empty text, megabytes with no break, the key without a break, 65 key characters, a
// carriage return before the break, and one changed character. The rest are keys of zeros followed
// by bad JSON, a deeply nested array, a piece head and a long second line. Every case fails at the
// key, so none of the later lines is parsed.
INSTANTIATE_TEST_SUITE_P(Cases, KeylessMessage,
    ::testing::ValuesIn(std::vector<KeylessCase> {
        { "Empty", "" },
        { "NoLineBreak", std::string(4 << 20, 'k') },
        { "KeyWithoutLineBreak", std::string(64, 'k') },
        { "KeyAndMore", std::string(65, 'k') + "\n[]\n{}\nlist_apps" },
        { "KeyThenCarriageReturn", std::string(64, 'k') + "\r\n[]\n{}\nlist_apps" },
        { "OneDigitOff", std::string(63, 'k') + "K\n[]\n{}\nlist_apps" },
        { "NotACall", std::string(64, '0') + "\nnot json\n{}" },
        { "DeepArray", std::string(64, '0') + "\n" + std::string(5000000, '[') + "\n{}\nlist_apps" },
        { "Piece", std::string(64, '0') + "\n+0 3\nAAEC" },
        { "LongSecondLine", std::string(64, '0') + "\n" + std::string(4 << 20, '"') },
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The bridge gives admit_message only the first line of a message and its line break.
TEST(AdmitMessage, NeedsOnlyTheKeyAndItsLineBreak)
{
    const std::string key(64, 'k');
    const std::string uri = "trelvo://localhost/index.html";
    // The key and its break are enough to admit. Without the break, or with an empty key, the
    // message is refused.
    EXPECT_TRUE(admit_message(key + "\n", key, uri));
    EXPECT_EQ(admit_message(key, key, uri).error_text(), "call refused: the message does not carry this page's key");
    EXPECT_EQ(
        admit_message(key + "\n", "", uri).error_text(), "call refused: the message does not carry this page's key");
}

TEST(Answers, WrapValuesAndErrorTexts)
{
    // The value is wrapped without being checked or re-encoded.
    EXPECT_EQ(resolve_answer("[1,2]"), "{\"ok\":[1,2]}");
    EXPECT_EQ(resolve_answer("null"), "{\"ok\":null}");
    EXPECT_EQ(reject_answer("no \"such\" file\n"), "{\"err\":\"no \\\"such\\\" file\\n\"}");
    // A byte that is not valid UTF-8 comes out as the replacement character, encoded in three
    // bytes.
    EXPECT_EQ(reject_answer("bad \xff byte"), "{\"err\":\"bad \xef\xbf\xbd byte\"}");
}

struct BytesAnswerCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expected;
};

class BytesAnswer : public ::testing::TestWithParam<BytesAnswerCase> { };

TEST_P(BytesAnswer, CarriesTheBytesAsBase64AfterItsTag)
{
    EXPECT_EQ(bytes_answer(GetParam().bytes), GetParam().expected);
}

// Lengths 0 to 3 show the padding: one byte gives two '=', two bytes one, three none. The last
// case produces '+' and '/', which confirms the standard alphabet.
INSTANTIATE_TEST_SUITE_P(Cases, BytesAnswer,
    ::testing::ValuesIn(std::vector<BytesAnswerCase> {
        { "Empty", {}, "bytes:" },
        { "OneByte", { 77 }, "bytes:TQ==" },
        { "TwoBytes", { 77, 97 }, "bytes:TWE=" },
        { "ThreeBytes", { 77, 97, 110 }, "bytes:TWFu" },
        { "EveryAlphabetEnd", { 0, 1, 2, 251, 239, 190, 255, 255 }, "bytes:AAEC++++//8=" },
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BytesAnswer, RoundTripsEveryByteValue)
{
    // All 256 values in order. Since 256 = 85 * 3 + 1, the text ends with two '='.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<uint8_t>(i));
    // The base64 of 0..255 in order.
    EXPECT_EQ(bytes_answer(bytes),
        "bytes:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZH"
        "SElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeY"
        "mZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp"
        "6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==");
}

TEST(PageApiWithKey, ReplacesThePlaceholder)
{
    // The placeholder inside a quoted string is replaced, and the quotes stay.
    EXPECT_EQ(page_api_with_key("const key = \"__TRELVO_CALL_KEY__\";", "abc"), "const key = \"abc\";");
}

} // namespace
} // namespace trelvo::shell
