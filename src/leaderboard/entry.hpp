#pragma once
// One row of the leaderboard and the byte form in which rows travel: the name's
// characters, the zigzag treasure, the optional rounds and the record size.
// The table is the entry count followed by the entries back to back.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/compact_codec.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

// A plain value: the server computes it by replaying a run, the client computes
// the same value for its own run to find its row again.
struct LeaderboardEntry {
    std::array<char32_t, 3> name{U' ', U' ', U' '};
    std::int32_t treasure = 0;
    std::optional<std::uint64_t> rounds;  // absent when the player died
    std::uint64_t size = 0;               // byte length of the submitted run record

    friend bool operator==(const LeaderboardEntry&, const LeaderboardEntry&) = default;
};

// Builds an entry name from three ASCII bytes (tests and CSV fixtures).
std::array<char32_t, 3> name_from_ascii(const char (&text)[4]);
// The three characters as UTF-8.
std::string name_to_utf8(const std::array<char32_t, 3>& name);
// The name written by name_to_utf8: exactly three characters, or nothing.
std::optional<std::array<char32_t, 3>> name_from_utf8(std::string_view text);

void encode_entry(std::vector<std::uint8_t>& out, const LeaderboardEntry& entry);
std::vector<std::uint8_t> encode_table(std::span<const LeaderboardEntry> entries);

Result<LeaderboardEntry> read_entry(world::codec::Reader& reader);

// A key under which entries equal in all four fields meet (their encoding).
std::string entry_key(const LeaderboardEntry& entry);
// The whole input must be one table: a count, that many entries, nothing more.
Result<std::vector<LeaderboardEntry>> decode_table(std::span<const std::uint8_t> bytes);

// "LeaderboardEntry { name: ABC, treasure: 150, rounds: Some(4321), size: 812 }",
// as the server's diagnostics show an entry.
std::string describe_entry(const LeaderboardEntry& entry);

}  // namespace tolvane::leaderboard
