#pragma once
// The text form of the leaderboard file: one entry a line, "name,treasure,
// rounds,size", with "DEAD" for the rounds of a death. Pure text in and out;
// the store that keeps the file is table_store.hpp.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/entry.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

// "ABC,150,4321,812\n", or "Z9Q,0,DEAD,40\n" for a death.
std::string csv_line(const LeaderboardEntry& entry);

// One line without its line end: name (first three characters of field 1),
// treasure, rounds (anything but a number means absent), size; fields after
// the fourth are ignored. An error quotes at most kQuotedLineBytes of the line.
Result<LeaderboardEntry> parse_csv_line(std::string_view line);
inline constexpr std::size_t kQuotedLineBytes = 200;

struct CsvLineError {
    std::size_t line_number = 0;  // counted from 1
    std::string error;
};

struct CsvTable {
    std::vector<LeaderboardEntry> entries;  // in file order
    std::vector<CsvLineError> bad_lines;    // skipped
};

// Skips a byte-order mark at the start; CR LF, LF and a lone CR each end a
// line, and a last line without a line end counts. Parses every line,
// skipping the ones that fail.
CsvTable parse_csv(std::string_view text);

}  // namespace tolvane::leaderboard
