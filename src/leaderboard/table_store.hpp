#pragma once
// The server's table: the entries' wire bytes kept back to back with their count,
// so a table request is one copy and a submission appends one entry's bytes
// without touching the others; and the append-only CSV file behind it, which is
// read once on first use and from then on only appended to.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/entry.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

inline constexpr std::string_view kTableFileName = "tolvane-leaderboards.csv";

// "ABC,150,4321,812\n", or "Z9Q,0,DEAD,40\n" for a death.
std::string csv_line(const LeaderboardEntry& entry);

// One line without its line end: name (first three characters of field 1),
// treasure, rounds (anything but a number means absent), size; fields after
// the fourth are ignored.
Result<LeaderboardEntry> parse_csv_line(std::string_view line);

struct CsvLineError {
    std::size_t line_number = 0;  // counted from 1
    std::string error;
};

struct CsvTable {
    std::vector<LeaderboardEntry> entries;  // in file order
    std::vector<CsvLineError> bad_lines;    // skipped
};

// Splits at line feeds (a carriage return before one is dropped; a last line
// without one counts) and parses every line, skipping the ones that fail.
CsvTable parse_csv(std::string_view text);

class TableStore {
public:
    // `csv_path` is read on first use and appended to by every accepted entry.
    explicit TableStore(std::filesystem::path csv_path);
    TableStore(const TableStore&) = delete;
    TableStore& operator=(const TableStore&) = delete;

    // The table's wire bytes at this moment: count, then the entries in order.
    std::vector<std::uint8_t> snapshot();

    // Appends the line to the file (one write, then fsync) and only once it is
    // durable adds the entry to the table. On failure nothing changes.
    Status append(const LeaderboardEntry& entry);

    std::uint64_t entry_count();

private:
    void load_locked();
    Status append_line_locked(std::string line);

    std::mutex mutex_;
    std::filesystem::path path_;
    bool loaded_ = false;
    void add_entry_locked(const LeaderboardEntry& entry);

    std::uint64_t count_ = 0;
    // The encoded entries back to back, split over fixed-size chunks so that
    // an append never moves the bytes already stored.
    std::vector<std::vector<std::uint8_t>> chunks_;
    std::size_t byte_count_ = 0;
};

}  // namespace tolvane::leaderboard
