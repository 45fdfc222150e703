#pragma once
// The fixed texts and limits of the leaderboard protocol: one request per TCP
// connection, the client half-closes after its data, the server closes after its reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane::leaderboard {

inline constexpr std::uint16_t kDefaultPort = 8582;
inline constexpr std::string_view kSubmitMarker = "BEGIN THE MINING LOG";
inline constexpr std::string_view kTableMarker = "GIVE ME LEADERBOARDS";
inline constexpr std::string_view kKeptRunMarker = "GIVE ME THE MINE LOG";
// The rows of one seed only, in stored order: the marker, the seed as 8 bytes
// little-endian, then the client's end of data. Servers that predate it answer
// kReplyWrongMagic, and a client then falls back to the whole table.
inline constexpr std::string_view kSeedTableMarker = "GIVE ME A SEED TABLE";
inline constexpr std::size_t kSeedBytes = 8;
inline constexpr std::size_t kMarkerLength = 20;
inline constexpr std::size_t kNameFrameLength = 5;
inline constexpr std::size_t kMaxRunBytes = 1'000'000;
inline constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

inline constexpr std::string_view kReplyOk = "OK.";
inline constexpr std::string_view kReplyMagicMissing = "Magic string missing.";
inline constexpr std::string_view kReplyWrongMagic = "Wrong magic string.";
inline constexpr std::string_view kReplyNameMissing = "Name missing.";
inline constexpr std::string_view kReplyInvalidName = "Invalid name.";
inline constexpr std::string_view kReplyConnectionIssue = "Connection issue.";
inline constexpr std::string_view kReplyNoSpam = "No spam!";
inline constexpr std::string_view kReplyVersionTooOld = "Version too old.";
inline constexpr std::string_view kReplyNoEarlyExits = "No early exits!";
inline constexpr std::string_view kReplyNoMovesAfterDeath = "No moves after death!";
inline constexpr std::string_view kReplyServerError = "Server error.";
// A record that repeats a run already on the table for its seed (the same
// bytes under another name, or the same opening actions taken over).
inline constexpr std::string_view kReplyNotYourRun = "Not your run!";

constexpr bool is_name_character(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace tolvane::leaderboard
