#pragma once
// What the server learns from a submitted run record by replaying it itself:
// whether it decodes, whether it ended, and the treasure and rounds it earned.
// Nothing the client says about the run is trusted.
#include <cstdint>
#include <span>
#include <string>

namespace tolvane::leaderboard {

enum class RunOutcome {
    Undecodable,      // the bytes are not a run record
    MovesAfterDeath,  // a movement was recorded while the player was already down
    NotEnded,         // neither dead nor holding the great treasure
    Died,
    FoundTreasure,
};

struct RunVerdict {
    RunOutcome outcome = RunOutcome::Undecodable;
    std::string error;             // the decoding error, for Undecodable
    std::int32_t treasure = 0;     // the replayed player's treasure
    std::uint64_t round = 0;       // the replayed dungeon's round
};

// Decodes the record and replays it exactly as a quickload does (perform, then
// a forced descent, for every action), except that the replay stops with
// MovesAfterDeath at the first movement made while the player is already dead:
// each such step picks up again the treasure the body dropped, so those records
// could raise their score without limit.
RunVerdict verify_run(std::span<const std::uint8_t> run_bytes);

}  // namespace tolvane::leaderboard
