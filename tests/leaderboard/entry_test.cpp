/*
 * Pins down the binary table format byte by byte: a compact count, then for each entry three bare
 * UTF-8 characters, a zigzag-mapped treasure, a marker with optional rounds, and a size. Encoding
 * tests compare against literal bytes and then decode them again, so an encoder and decoder that
 * were wrong in the same way would still be caught. Decoding tests cover malformed input, where
 * several error texts are fixed exactly, and integer forms longer than necessary. The conversion
 * between names and UTF-8 text is checked on its own at the end.
 */
#include "leaderboard/entry.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tolvane::leaderboard {
namespace entry_test {

using Bytes = std::vector<std::uint8_t>;

LeaderboardEntry entry(const char (&name)[4], std::int32_t treasure, std::optional<std::uint64_t> rounds,
                       std::uint64_t size) {
    return {name_from_ascii(name), treasure, rounds, size};
}

TEST(TableEncoding, TwoEntriesGiveTheTwentyByteTable) {
    // Treasure 150 is doubled by zigzag to 300, or 0x012C, written as 0xFB 0x2C 0x01. The 0x01
    // after it says that rounds follow: 4321 is 0x10E1, so 0xFB 0xE1 0x10. An entry without rounds
    // has a lone 0x00 there.
    const std::vector<LeaderboardEntry> entries = {entry("ABC", 150, 4321, 812), entry("Z9Q", 0, std::nullopt, 40)};
    const Bytes expected = {0x02, 0x41, 0x42, 0x43, 0xFB, 0x2C, 0x01, 0x01, 0xFB, 0xE1,
                            0x10, 0xFB, 0x2C, 0x03, 0x5A, 0x39, 0x51, 0x00, 0x00, 0x28};
    EXPECT_EQ(encode_table(entries), expected);
    auto decoded = decode_table(expected);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), entries);
}

TEST(TableEncoding, EmptyTableIsOneZeroByte) {
    EXPECT_EQ(encode_table({}), Bytes{0x00});
    auto decoded = decode_table(Bytes{0x00});
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->empty());
}

// Zigzag maps n to 2n, and a negative n to -2n - 1, so small values of either sign stay short.
// Values up to 250 take one byte; above that 0xFB announces two bytes and 0xFC four, lowest byte
// first.
TEST(EntryEncoding, TreasureIsZigzagMappedThenCompact) {
    struct Case {
        std::int32_t treasure;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {-1, {0x01}},
        {1, {0x02}},
        {-2, {0x03}},
        {125, {0xFA}},               // 250: the largest one-byte form
        {-126, {0xFB, 0xFB, 0x00}},  // 251
        {INT_MAX, {0xFC, 0xFE, 0xFF, 0xFF, 0xFF}},
        {INT_MIN, {0xFC, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.treasure);
        Bytes expected = {'A', 'A', 'A'};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        // The fixed tail is no rounds and a size of 7.
        expected.insert(expected.end(), {0x00, 0x07});
        Bytes out;
        encode_entry(out, entry("AAA", c.treasure, std::nullopt, 7));
        EXPECT_EQ(out, expected);
        // Reading starts from the expected bytes rather than from the encoder's output, so a fault
        // in encoding can't hide one in decoding.
        world::codec::Reader reader(expected);
        auto back = read_entry(reader);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->treasure, c.treasure);
        // Nothing may be left over, which shows that the reader used the treasure's full length
        // and no more.
        EXPECT_TRUE(reader.finish());
    }
}

TEST(EntryEncoding, NameCharactersTravelAsUtf8WithoutPrefix) {
    // The characters take two, three and four bytes, so a reader must find each one's length from
    // its first byte. Rounds of 2^32 no longer fit four bytes and need the 0xFD form with eight;
    // 70000 is 0x11170 and takes the 0xFC form.
    const LeaderboardEntry wide{{U'\u00C4', U'\u20AC', U'\U0001F600'}, 5, 1ULL << 32, 70000};
    Bytes out;
    encode_entry(out, wide);
    const Bytes expected = {0xC3, 0x84, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x0A, 0x01, 0xFD,
                            0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFC, 0x70, 0x11, 0x01, 0x00};
    EXPECT_EQ(out, expected);
    world::codec::Reader reader(out);
    auto back = read_entry(reader);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), wide);
}

// The treasure cases carry 2^32 and 2^32 + 1, which undo to 2147483648 and -2147483649, each one
// step outside the 32-bit range; the message must name that wide value, not a truncated one. The
// huge count is 2^63 - 1 and must end as missing input, so the decoder can't set aside memory for
// as many entries as the count claims.
TEST(TableDecoding, RejectsMalformedTables) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;  // expected description, or "" for any error
    };
    const Case cases[] = {
        {"treasure past 32 bits", {0x01, 'A', 'B', 'C', 0xFD, 0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00},
         "Invalid i32 2147483648: you may have a version disagreement?"},
        {"negative treasure past 32 bits", {0x01, 'A', 'B', 'C', 0xFD, 1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x00},
         "Invalid i32 -2147483649: you may have a version disagreement?"},
        {"rounds marker 2", {0x01, 'A', 'B', 'C', 0x00, 0x02, 0x05, 0x00}, ""},
        {"byte after the last entry", {0x01, 'A', 'B', 'C', 0x00, 0x00, 0x00, 0x00},
         "Slice had bytes remaining after deserialization"},
        {"count larger than the entries", {0x02, 'A', 'B', 'C', 0x00, 0x00, 0x00}, "unexpected end of input"},
        {"huge count, no entries", {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "unexpected end of input"},
        {"impossible first byte of a name character", {0x01, 0xFF, 'B', 'C', 0x00, 0x00, 0x00}, ""},
        {"bad continuation byte", {0x01, 0xC3, 'A', 'C', 0x00, 0x00, 0x00}, ""},
        {"name cut short", {0x01, 'A', 0xE2, 0x82}, "unexpected end of input"},
        {"compact integer with reserved first byte", {0xFF}, ""},
        {"empty input", {}, "unexpected end of input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = decode_table(c.bytes);
        // Stops here on an unexpected success, because there would be no error text to compare
        // below.
        ASSERT_FALSE(decoded);
        if (!c.error.empty()) {
            EXPECT_EQ(decoded.error(), c.error);
        }
    }
}

// Different bytes can therefore mean the same table, and encoding a decoded table again may give
// fewer bytes than were read.
TEST(TableDecoding, AcceptsLongerCompactFormsThanNeeded) {
    // Count 1 as 0xFB 0x01 0x00, treasure 1 as 0xFC 0x02 0 0 0.
    const Bytes bytes = {0xFB, 0x01, 0x00, 'X', 'Y', 'Z', 0xFC, 0x02, 0, 0, 0, 0x01, 0xFB, 0x09, 0x00, 0x03};
    auto decoded = decode_table(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->size(), 1u);
    EXPECT_EQ(decoded->front(), entry("XYZ", 1, 9, 3));
}

// Length is counted in characters: the second case has six bytes but three characters and is
// accepted. Text that is too long is refused here rather than cut, unlike a name in a CSV line.
TEST(EntryName, ReadBackFromUtf8OnlyWhenExactlyThreeCharacters) {
    struct Case {
        const char* text;
        std::optional<std::array<char32_t, 3>> name;
    };
    const Case cases[] = {
        {"ABC", std::array<char32_t, 3>{U'A', U'B', U'C'}},
        {"\xC3\x85\xE2\x82\xAC!", std::array<char32_t, 3>{U'\u00C5', U'\u20AC', U'!'}},
        {"AB", std::nullopt},
        {"ABCD", std::nullopt},
        {"", std::nullopt},
        {"A\xC3", std::nullopt},  // a character cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_from_utf8(c.text), c.name) << c.text;
        if (c.name) {
            // An accepted name must turn back into exactly the text it came from.
            EXPECT_EQ(name_to_utf8(*c.name), c.text);
        }
    }
}

}  // namespace entry_test
}  // namespace tolvane::leaderboard
