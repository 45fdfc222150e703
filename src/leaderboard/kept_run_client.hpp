#pragma once
// Fetching the kept run record of one table row: the client's exchange and the
// pure parsing of the request that the server does.
//
// Request: the 20-byte marker, the row's entry in its table encoding, then
// optionally which of the rows equal to it is meant, as a compact integer (0
// for the first in stored order; absent means 0, as older clients send it),
// then the client's half-close. Reply: the record bytes, or nothing at all when the
// server keeps no run for that row.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/protocol.hpp"
#include "leaderboard/server_address.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

// The longest entry encoding: three 4-byte characters, a 5-byte treasure, a
// marker and a 9-byte rounds, a 9-byte size. A request body longer than this
// cannot be an entry, so the server may stop reading there.
inline constexpr std::size_t kMaxEntryBytes = 12 + 5 + 10 + 9;
// The longest request body: an entry and a 9-byte occurrence.
inline constexpr std::size_t kMaxKeptRunRequestBytes = kMaxEntryBytes + 9;

// A reply longer than the longest record the server accepts, plus room for
// anything the protocol might add, is not a record.
inline constexpr std::size_t kMaxKeptRunReplyBytes = kMaxRunBytes + 4096;

struct KeptRunTimeouts {
    std::chrono::milliseconds connect{3'000};
    std::chrono::milliseconds silence{10'000};   // no byte for this long ends the exchange
    std::chrono::milliseconds deadline{30'000};  // the whole exchange, however the bytes trickle
};

// The request's bytes: marker, the entry, then the occurrence unless it is 0
// (so a request for the first row is what older clients send).
std::vector<std::uint8_t> kept_run_request(const LeaderboardEntry& entry, std::uint64_t occurrence = 0);

struct KeptRunRequest {
    LeaderboardEntry entry;
    std::uint64_t occurrence = 0;
};

// What follows the marker in a request: exactly one entry, then at most one
// compact integer, nothing after it.
Result<KeptRunRequest> parse_kept_run_request(std::span<const std::uint8_t> body);

// Which of the rows equal to `table[row]` in all four fields it is: how many
// rows before it are equal to it.
std::uint64_t occurrence_in_table(std::span<const LeaderboardEntry> table, std::size_t row);

// How the client reads a complete reply: empty, or an older server's "Wrong
// magic string.", mean no kept run; anything else is the record. (No record
// can be that text: its first byte would declare an 87-byte banner in a
// 19-byte reply.)
std::optional<std::vector<std::uint8_t>> interpret_kept_run_reply(std::vector<std::uint8_t> reply);

// One exchange with the server. Nothing when the row has no kept run; an error
// when the server cannot be reached, stays silent or goes past the deadline, or
// sends more than kMaxKeptRunReplyBytes.
Result<std::optional<std::vector<std::uint8_t>>> fetch_kept_run(const ServerAddress& address,
                                                                const LeaderboardEntry& entry,
                                                                const KeptRunTimeouts& timeouts = {},
                                                                std::uint64_t occurrence = 0);

}  // namespace tolvane::leaderboard
