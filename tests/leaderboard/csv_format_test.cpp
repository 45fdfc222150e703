/*
 * Checks the CSV form of leaderboard entries in both directions: csv_line writes one entry,
 * parse_csv reads a whole text and parse_csv_line reads a single line. The parsing tests compare a
 * table's two results separately, the entries that were kept and the numbers of the lines that
 * were not, so one bad line may never cost its neighbours. Most expected values are built with the
 * same small helper, which keeps the tables of cases short.
 */
#include "leaderboard/csv_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvane::leaderboard {
namespace csv_format_test {

// Taking the name as an array of four chars makes the compiler insist on exactly three characters
// plus the terminator.
LeaderboardEntry entry(const char (&name)[4], std::int32_t treasure, std::optional<std::uint64_t> rounds,
                       std::uint64_t size) {
    return {name_from_ascii(name), treasure, rounds, size};
}

TEST(CsvLine, WritesNameTreasureRoundsOrDeadAndSize) {
    EXPECT_EQ(csv_line(entry("ABC", 150, 4321, 812)), "ABC,150,4321,812\n");
    EXPECT_EQ(csv_line(entry("Z9Q", 0, std::nullopt, 40)), "Z9Q,0,DEAD,40\n");
    // The largest 64-bit value, 2^64 - 1, must print unsigned and in full.
    EXPECT_EQ(csv_line(entry("K00", -7, 18446744073709551615ULL, 1)), "K00,-7,18446744073709551615,1\n");
}

TEST(CsvParsing, ReadsLinesInFileOrderAndSkipsBadOnes) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<LeaderboardEntry> entries;
        std::vector<std::size_t> bad_lines;
    };
    const Case cases[] = {
        {"the two example lines", "ABC,150,4321,812\nZ9Q,0,DEAD,40\n",
         {entry("ABC", 150, 4321, 812), entry("Z9Q", 0, std::nullopt, 40)}, {}},
        {"carriage returns before line feeds", "ABC,150,4321,812\r\nZ9Q,0,DEAD,40\r\n",
         {entry("ABC", 150, 4321, 812), entry("Z9Q", 0, std::nullopt, 40)}, {}},
        {"no final line feed", "ABC,1,2,3\nDEF,4,5,6", {entry("ABC", 1, 2, 3), entry("DEF", 4, 5, 6)}, {}},
        {"extra fields ignored", "ABC,1,2,3,hello,world\n", {entry("ABC", 1, 2, 3)}, {}},
        {"long name cut to three characters", "ABCDEF,1,2,3\n", {entry("ABC", 1, 2, 3)}, {}},
        {"rounds empty or not a number", "AAA,1,,3\nBBB,1,dead,3\nCCC,1,-4,3\n",
         {entry("AAA", 1, std::nullopt, 3), entry("BBB", 1, std::nullopt, 3), entry("CCC", 1, std::nullopt, 3)},
         {}},
        {"signed treasure", "AAA,+5,1,1\nBBB,-2147483648,1,1\n",
         {entry("AAA", 5, 1, 1), entry("BBB", INT32_MIN, 1, 1)}, {}},
        {"a plus before the digits of any number", "AAA,+0,+4,+3\nBBB,1,+-4,3\nCCC,1,2,+\n",
         {entry("AAA", 0, 4, 3), entry("BBB", 1, std::nullopt, 3)}, {3}},
        {"bad lines are skipped, the rest kept",
         "AAA,1,2,3\nBB,1,2,3\nCCC,x,2,3\nDDD,1,2\nEEE,2147483648,2,3\nFFF,1,2,-3\n\nGGG,1,2, 3\nHHH,+-1,2,3\nIII,7,8,9\n",
         {entry("AAA", 1, 2, 3), entry("III", 7, 8, 9)}, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"invalid UTF-8 skips only its line", "AAA,1,2,3\nB\xFF" "C,1,2,3\nCCC,1,2,3\n",
         {entry("AAA", 1, 2, 3), entry("CCC", 1, 2, 3)}, {2}},
        {"empty file", "", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CsvTable table = parse_csv(c.text);
        EXPECT_EQ(table.entries, c.entries);
        std::vector<std::size_t> bad;
        for (const auto& line : table.bad_lines) bad.push_back(line.line_number);
        EXPECT_EQ(bad, c.bad_lines);
    }
}

TEST(CsvParsing, NameCharactersAreCountedAsCharactersNotBytes) {
    // Three two-byte characters and an X make seven bytes; cutting after three bytes would split
    // the second character.
    auto parsed = parse_csv_line("\xC3\x84\xC3\x96\xC3\x9CX,1,2,3");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->name, (std::array<char32_t, 3>{U'\u00C4', U'\u00D6', U'\u00DC'}));
}

// The mark must not become the first character of the first name, and a carriage return with its
// line feed must count as one end, since an empty line between them would be reported as bad.
TEST(CsvParsing, ByteOrderMarkAndEveryLineEndReadAlike) {
    const std::vector<LeaderboardEntry> two = {entry("ABC", 1, 2, 3), entry("DEF", 4, std::nullopt, 6)};
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"line feeds", "ABC,1,2,3\nDEF,4,DEAD,6\n"},
        {"byte-order mark first", "\xEF\xBB\xBF" "ABC,1,2,3\nDEF,4,DEAD,6\n"},
        {"lone carriage returns", "ABC,1,2,3\rDEF,4,DEAD,6\r"},
        {"mixed ends, last line without one", "ABC,1,2,3\r\nDEF,4,DEAD,6"},
        {"last line ended by a lone carriage return", "ABC,1,2,3\nDEF,4,DEAD,6\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CsvTable table = parse_csv(c.text);
        EXPECT_EQ(table.entries, two);
        EXPECT_TRUE(table.bad_lines.empty());
    }
}

TEST(CsvParsing, ABadLineIsQuotedByItsFirstBytesOnly) {
    // The three lines fail in different places: the treasure, the size, and a line without any
    // commas.
    const std::string huge(100'000, 'x');
    for (const std::string& line : {"ABC," + huge + ",2,3", "ABC,1,2," + huge, "A" + huge}) {
        const CsvTable table = parse_csv(line + "\n");
        ASSERT_EQ(table.bad_lines.size(), 1u);
        // The extra 100 bytes leave room for the message around the quoted part.
        EXPECT_LE(table.bad_lines[0].error.size(), kQuotedLineBytes + 100);
    }
}

}  // namespace csv_format_test
}  // namespace tolvane::leaderboard
