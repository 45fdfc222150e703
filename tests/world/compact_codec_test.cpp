/*
 * Pins the byte layout of the compact codec and the errors its Reader gives. Tables pair values
 * with hand-written bytes, so writer and reader are each checked against fixed data and not merely
 * against one another. A value up to 250 is its own byte, while 0xFB, 0xFC and 0xFD announce two,
 * four or eight little-endian bytes; u32 values, variant tags, zigzag integers and text lengths
 * build on that form. A Reader moves forward through its input, so the order of reads matters.
 */
#include "world/compact_codec.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tolvane::world::codec {
namespace compact_codec_test {

using Bytes = std::vector<std::uint8_t>;

Bytes compact(std::uint64_t v) {
    Bytes out;
    write_compact(out, v);
    return out;
}

// Each boundary of the compact form, written in little-endian by hand.
struct CompactCase {
    std::uint64_t value;
    Bytes bytes;
};

// The form changes just above 250, 65535 and 4294967295, and the table holds the values on both
// sides. 250 is the single byte 0xFA, but 251 would collide with the prefix 0xFB, so it becomes
// the prefix and then 0x00FB, low byte first.
TEST(CompactCodec, WritesTheShortestFormAtEveryBoundaryAndReadsItBack) {
    const std::vector<CompactCase> cases = {
        {0, {0x00}},
        {250, {0xFA}},
        {251, {0xFB, 0xFB, 0x00}},
        {65535, {0xFB, 0xFF, 0xFF}},
        {65536, {0xFC, 0x00, 0x00, 0x01, 0x00}},
        {4294967295ULL, {0xFC, 0xFF, 0xFF, 0xFF, 0xFF}},
        {4294967296ULL, {0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
        {0x0102030405060708ULL, {0xFD, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {std::numeric_limits<std::uint64_t>::max(),
         {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(compact(c.value), c.bytes);
        EXPECT_EQ(compact_size(c.value), c.bytes.size());
        Reader reader(c.bytes);
        auto read = reader.read_compact();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), c.value);
        EXPECT_TRUE(reader.finish());
    }
}

// The reader does not insist on the shortest form: 0xFB, 0x05, 0x00 reads as 5, which the writer
// would store as 0x05. Reading and writing again can therefore change the bytes.
TEST(CompactCodec, AcceptsLongerFormsThanNeeded) {
    const std::vector<CompactCase> cases = {
        {5, {0xFB, 0x05, 0x00}},
        {0, {0xFB, 0x00, 0x00}},
        {5, {0xFC, 0x05, 0x00, 0x00, 0x00}},
        {251, {0xFC, 0xFB, 0x00, 0x00, 0x00}},
        {5, {0xFD, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {65536, {0xFD, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Reader reader(c.bytes);
        auto read = reader.read_compact();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), c.value);
        EXPECT_TRUE(reader.finish());
    }
}

TEST(CompactCodec, RejectsReservedFirstBytesAndCutShortForms) {
    struct Case {
        Bytes bytes;
        std::string error;  // empty: any description, checked to differ from the others
    };
    const std::string u128 =
        "Invalid value (u128 range): you may have a version or configuration disagreement?";
    const std::string end(kUnexpectedEnd);
    // The 0xFE row has just two bytes after its prefix, yet it must report the u128 error and not
    // the end of input, so the first byte is judged before the length.
    const std::vector<Case> cases = {
        {{0xFE, 0x01, 0x02}, u128},
        {{}, end},
        {{0xFB}, end},
        {{0xFB, 0x05}, end},
        {{0xFC, 0x01, 0x02, 0x03}, end},
        {{0xFD, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, end},
    };
    for (const auto& c : cases) {
        Reader reader(c.bytes);
        auto read = reader.read_compact();
        ASSERT_FALSE(read) << c.bytes.size();
        EXPECT_EQ(read.error(), c.error);
    }
    // The wording for 0xFF is pinned loosely: it must mention "reserved" and differ from both
    // messages above, so it stays out of the table of exact texts.
    const Bytes reserved_bytes = Bytes{0xFF, 0x00};
    Reader reserved(reserved_bytes);
    auto read = reserved.read_compact();
    ASSERT_FALSE(read);
    EXPECT_NE(read.error(), u128);
    EXPECT_NE(read.error(), end);
    EXPECT_NE(read.error().find("reserved"), std::string::npos) << read.error();
}

TEST(CompactCodec, U32AndVariantTagsCheckTheirRange) {
    {
        const Bytes reader_bytes = compact(4294967295ULL);
        Reader reader(reader_bytes);
        auto read = reader.read_compact_u32();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), 4294967295U);
    }
    {
        const Bytes reader_bytes = compact(4294967296ULL);
        Reader reader(reader_bytes);
        auto read = reader.read_compact_u32();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "Invalid u32 4294967296: you may have a version disagreement?");
    }
    {
        // The range check comes before the variant check: a huge tag is an invalid u32.
        const Bytes reader_bytes = compact(4294967296ULL);
        Reader reader(reader_bytes);
        auto read = reader.read_tag(5);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "Invalid u32 4294967296: you may have a version disagreement?");
    }
    {
        // The argument of read_tag is the number of variants, so valid tags run from 0 to one
        // less: with 5 variants, tag 4 passes and tag 5 fails.
        const Bytes reader_bytes = Bytes{0x04, 0x05, 0xFB, 0x05, 0x00};
        Reader reader(reader_bytes);
        auto four = reader.read_tag(5);
        ASSERT_TRUE(four) << four.error();
        EXPECT_EQ(four.value(), 4u);
        auto five = reader.read_tag(5);
        ASSERT_FALSE(five);
        EXPECT_NE(five.error().find("5"), std::string::npos) << five.error();
        EXPECT_NE(five.error().find("variant index 0 <= i < 5"), std::string::npos) << five.error();
    }
    {
        const Bytes reader_bytes = Bytes{0x03};
        Reader reader(reader_bytes);
        auto three = reader.read_tag(3);
        ASSERT_FALSE(three);
        EXPECT_NE(three.error().find("variant index 0 <= i < 3"), std::string::npos) << three.error();
    }
}

// Zigzag interleaves the signs: v >= 0 becomes 2v and a negative v becomes -2v - 1. So 150 gives
// 300, -126 gives 251, and the minimum -2147483648 gives 4294967295, the largest u32.
TEST(CompactCodec, ZigzagMapsSmallMagnitudesToSmallCodesAndCoversTheI32Range) {
    struct Case {
        std::int32_t value;
        std::uint64_t code;
    };
    const std::vector<Case> cases = {
        {0, 0},
        {-1, 1},
        {1, 2},
        {-2, 3},
        {150, 300},
        {-126, 251},
        {std::numeric_limits<std::int32_t>::max(), 4294967294ULL},
        {std::numeric_limits<std::int32_t>::min(), 4294967295ULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(zigzag(c.value), c.code);
        const Bytes reader_bytes = compact(c.code);
        Reader reader(reader_bytes);
        auto read = reader.read_zigzag_i32();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), c.value);
    }
}

// The message shows the decoded number, so decoding must work beyond 32 bits before the range is
// checked. An even code is halved; an odd code c stands for -(c + 1) / 2, so 4294967297 gives
// -2147483649. For the largest code c + 1 would wrap to 0 in 64 bits, yet the expected result is
// still the i64 minimum.
TEST(CompactCodec, ZigzagCodesPastTheI32RangeAreErrors) {
    struct Case {
        std::uint64_t code;
        std::string error;
    };
    const std::vector<Case> cases = {
        {4294967296ULL, "Invalid i32 2147483648: you may have a version disagreement?"},
        {4294967297ULL, "Invalid i32 -2147483649: you may have a version disagreement?"},
        {std::numeric_limits<std::uint64_t>::max(),
         "Invalid i32 -9223372036854775808: you may have a version disagreement?"},
        {std::numeric_limits<std::uint64_t>::max() - 1,
         "Invalid i32 9223372036854775807: you may have a version disagreement?"},
    };
    for (const auto& c : cases) {
        const Bytes reader_bytes = compact(c.code);
        Reader reader(reader_bytes);
        auto read = reader.read_zigzag_i32();
        ASSERT_FALSE(read) << c.code;
        EXPECT_EQ(read.error(), c.error);
    }
}

// A character is stored without a length prefix, because its lead byte already tells how many
// bytes follow. U+00E9 is 00011 101001 in binary, giving 0xC3 (110 00011) and 0xA9 (10 101001).
TEST(CompactCodec, CharactersRoundTripThroughTheirUtf8Bytes) {
    struct Case {
        char32_t character;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {U'A', {0x41}},
        {U'\u00E9', {0xC3, 0xA9}},
        {U'\u07FF', {0xDF, 0xBF}},
        {U'\u20AC', {0xE2, 0x82, 0xAC}},
        {U'\uFFFD', {0xEF, 0xBF, 0xBD}},
        {U'\U0001F600', {0xF0, 0x9F, 0x98, 0x80}},
        {U'\U0010FFFF', {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(c.character));
        Bytes out;
        write_char(out, c.character);
        EXPECT_EQ(out, c.bytes);
        Reader reader(c.bytes);
        auto read = reader.read_char();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), c.character);
        EXPECT_TRUE(reader.finish());
    }
}

TEST(CompactCodec, InvalidCharactersAreErrors) {
    // read_char and is_valid_utf8 must refuse the same sequences. Two rows have well-formed bit
    // patterns but decode to forbidden values: 0xED, 0xA0, 0x80 to U+D800, and 0xF4, 0x90, 0x80,
    // 0x80 to 0x110000.
    const std::vector<Bytes> invalid = {
        {0x80},                    // continuation byte as a lead
        {0xC0, 0x80},              // overlong two-byte form
        {0xC1, 0xBF},              // overlong two-byte form
        {0xE0, 0x80, 0x80},        // overlong three-byte form
        {0xED, 0xA0, 0x80},        // surrogate
        {0xF0, 0x80, 0x80, 0x80},  // overlong four-byte form
        {0xF4, 0x90, 0x80, 0x80},  // past U+10FFFF
        {0xF5, 0x80, 0x80, 0x80},  // impossible lead
        {0xFF},                    // impossible lead
        {0xE2, 0x28, 0xA1},        // bad continuation
    };
    for (const auto& bytes : invalid) {
        Reader reader(bytes);
        auto read = reader.read_char();
        EXPECT_FALSE(read) << std::hex << int(bytes[0]);
        EXPECT_FALSE(is_valid_utf8(bytes)) << std::hex << int(bytes[0]);
    }
    // A valid lead whose sequence is cut off by the end of the input.
    const Bytes cut_bytes = Bytes{0xE2, 0x82};
    Reader cut(cut_bytes);
    auto read = cut.read_char();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), kUnexpectedEnd);
}

TEST(CompactCodec, TextIsLengthPrefixedAndUtf8Checked) {
    Bytes out;
    write_text(out, "h\xC3\xA9");
    // The prefix counts bytes, not characters: h takes one and U+00E9 two, hence 3. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(out, (Bytes{0x03, 'h', 0xC3, 0xA9}));
    {
        Reader reader(out);
        auto read = reader.read_text();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), "h\xC3\xA9");
        EXPECT_TRUE(reader.finish());
    }
    {
        const Bytes reader_bytes = Bytes{0x00};
        Reader reader(reader_bytes);
        auto read = reader.read_text();
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read.value(), "");
    }
    {
        // A declared length past the end fails before the bytes are looked at.
        const Bytes reader_bytes = Bytes{0x05, 0xFF, 0xFF};
        Reader reader(reader_bytes);
        auto read = reader.read_text();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), kUnexpectedEnd);
    }
    {
        // A huge declared length does not allocate, it simply runs out of input.
        const Bytes reader_bytes = compact(std::numeric_limits<std::uint64_t>::max());
        Reader reader(reader_bytes);
        auto read = reader.read_text();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), kUnexpectedEnd);
    }
    {
        // Both declared bytes are present, so this failure must come from the content: 0xC3 needs
        // a continuation byte and 0x28 is not one.
        const Bytes reader_bytes = Bytes{0x02, 0xC3, 0x28};
        Reader reader(reader_bytes);
        auto read = reader.read_text();
        ASSERT_FALSE(read);
        EXPECT_NE(read.error(), kUnexpectedEnd);
    }
    // Text cut inside a character is invalid text, not merely short input.
    EXPECT_FALSE(is_valid_utf8(Bytes{'a', 0xE2, 0x82}));
    EXPECT_TRUE(is_valid_utf8(Bytes{}));
}

TEST(CompactCodec, FinishRequiresEveryByteToBeUsed) {
    const Bytes bytes = {0x07, 0x08};
    Reader reader(bytes);
    ASSERT_TRUE(reader.read_compact());
    // A failed finish() must leave the reader usable: the unread 0x08 is still counted by
    // remaining(), can be read next, and a second finish() then succeeds.
    auto early = reader.finish();
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error(), kBytesRemaining);
    EXPECT_EQ(reader.remaining(), 1u);
    ASSERT_TRUE(reader.read_u8());
    EXPECT_TRUE(reader.finish());
    // Pins the exact wording, where the earlier check only ties the error to the constant.
    EXPECT_EQ(early.error(), "Slice had bytes remaining after deserialization");
}

}  // namespace compact_codec_test
}  // namespace tolvane::world::codec
