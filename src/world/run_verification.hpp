#pragma once
// What a run record earns once replayed here: whether it decodes, whether it
// ended, and the treasure and rounds it earned. Nothing the sender says about
// the run is trusted. The leaderboard server judges submissions with this and
// the tool states the same verdict for a record on disk.
#include <cstdint>
#include <span>
#include <string>

#include "world/dungeon.hpp"
#include "world/run_record.hpp"

namespace tolvane::world {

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

// Decodes the record and replays it exactly as a quickload does, except that
// the replay stops with MovesAfterDeath at the first movement made while the
// player is already dead: each such step picks up again the treasure the body
// dropped, so those records could raise their score without limit. The log's
// entries are only counted.
RunVerdict verify_run(std::span<const std::uint8_t> run_bytes);

// A record replayed to its last action, as a quickload does, together with
// the verdict verify_run gives for it (taken on the way, where the replay
// for the verdict would have stopped).
struct VerifiedReplay {
    Dungeon dungeon;
    RunVerdict verdict;
};
VerifiedReplay replay_and_verify(const DungeonSave& save, LogMode log_mode);
// The same, reading the actions straight from the record's bytes; an error
// when they do not decode.
Result<VerifiedReplay> replay_and_verify(std::span<const std::uint8_t> run_bytes, LogMode log_mode);

}  // namespace tolvane::world
