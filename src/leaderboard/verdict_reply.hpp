#pragma once
// The reply the server gives a submitted run for its verdict. The tool states
// the same text for a record on disk, so both read it from here. (An ended run
// is stored before its "OK."; a failure to store it replies kReplyServerError.)
#include <string_view>

#include "leaderboard/protocol.hpp"
#include "world/run_verification.hpp"

namespace tolvane::leaderboard {

constexpr std::string_view verdict_reply(world::RunOutcome outcome) {
    switch (outcome) {
        case world::RunOutcome::Undecodable: return kReplyVersionTooOld;
        case world::RunOutcome::MovesAfterDeath: return kReplyNoMovesAfterDeath;
        case world::RunOutcome::NotEnded: return kReplyNoEarlyExits;
        case world::RunOutcome::Died:
        case world::RunOutcome::FoundTreasure: return kReplyOk;
    }
    return kReplyVersionTooOld;
}

}  // namespace tolvane::leaderboard
