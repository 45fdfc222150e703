/*
 * Pins down the UTF-8 helpers from both sides: strict decoding, which refuses malformed bytes, and
 * lenient text handling, which puts U+FFFD in their place. Encoding and decoding are checked
 * against the same byte table, so each must be the inverse of the other at the edges of every
 * sequence length.
 */
#include "world/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::world {
namespace utf8_test {

using Bytes = std::vector<std::uint8_t>;

// The span only views the vector. A temporary passed here lives until the end of the full
// expression, so the result must be used within that expression and not stored.
std::span<const std::uint8_t> span_of(const Bytes& bytes) { return bytes; }

TEST(Utf8, EncodesAndDecodesEachLengthAtItsBounds) {
    struct Case {
        char32_t c;
        Bytes bytes;
    };
    const Case cases[] = {
        {U'\0', {0x00}},
        {U'\x7F', {0x7F}},
        {U'\x80', {0xC2, 0x80}},
        {U'\u07FF', {0xDF, 0xBF}},
        {U'\u0800', {0xE0, 0xA0, 0x80}},
        {U'\uFFFD', {0xEF, 0xBF, 0xBD}},
        {U'\U00010000', {0xF0, 0x90, 0x80, 0x80}},
        {U'\U0010FFFF', {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 4> out{};
        const std::size_t n = utf8::encode(c.c, out);
        // Only the first n bytes of the four-byte buffer belong to the character; the zeros after
        // them must stay out of the comparison.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), c.bytes) << std::hex << static_cast<std::uint32_t>(c.c);
        char32_t decoded = 0;
        EXPECT_EQ(utf8::decode(span_of(c.bytes), decoded), c.bytes.size());
        EXPECT_EQ(decoded, c.c);
    }
}

TEST(Utf8, StrictDecodingRefusesWhatIsNoCharacter) {
    const std::vector<Bytes> invalid = {
        {0x80},                    // a continuation byte first
        {0xC0, 0x80},              // overlong forms
        {0xC1, 0xBF},
        {0xE0, 0x9F, 0xBF},
        {0xF0, 0x8F, 0xBF, 0xBF},
        {0xED, 0xA0, 0x80},        // a surrogate
        {0xF4, 0x90, 0x80, 0x80},  // past U+10FFFF
        {0xF5, 0x80, 0x80, 0x80},
        {0xFF},
        {0xE2, 0x82},              // cut short
        {0xC3, 0x41},              // no continuation
    };
    for (const Bytes& bytes : invalid) {
        char32_t c = 0;
        // A length of 0 is the refusal, so it cannot be mistaken for U+0000, which decodes with
        // length 1.
        EXPECT_EQ(utf8::decode(span_of(bytes), c), 0u) << std::hex << int(bytes[0]);
        EXPECT_FALSE(utf8::is_valid(span_of(bytes)));
    }
    EXPECT_TRUE(utf8::is_valid(span_of(Bytes{'h', 0xC3, 0xA9, 0xE2, 0x82, 0xAC})));
    EXPECT_TRUE(utf8::is_valid(span_of(Bytes{})));
}

TEST(Utf8, TextGetsTheReplacementForWhatIsNoCharacter) {
    std::string text;
    // The surrogate and the value past U+10FFFF each become EF BF BD, while the characters on
    // either side are kept.
    for (char32_t c : {U'A', char32_t{0xD800}, char32_t{0x110000}, U'\u00E9'}) utf8::append(text, c);
    EXPECT_EQ(text, "A\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9");

    // The walk through given text: each bad byte is one U+FFFD, then it goes on.
    const std::string given = "a\xC3\xA9\xFF\xE2\x82" "b\xC0\x80";
    std::vector<char32_t> seen;
    // next moves i itself, so the loop ends only if each call consumes at least one byte. E2 82 is
    // cut short by b and yields two replacements, one per byte, as C0 80 does.
    for (std::size_t i = 0; i < given.size();) seen.push_back(utf8::next(given, i));
    EXPECT_EQ(seen, (std::vector<char32_t>{U'a', U'\u00E9', 0xFFFD, 0xFFFD, 0xFFFD, U'b', 0xFFFD, 0xFFFD}));
}

}  // namespace utf8_test
}  // namespace tolvane::world
