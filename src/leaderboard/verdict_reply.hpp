#pragma once
// The reply the server gives a submitted run for its verdict. The tool states
// the same text for a record on disk, so both read it from here. (An ended run
// is stored before its "OK."; a failure to store it replies kReplyServerError.)
#include <string_view>

#include "leaderboard/protocol.hpp"
#include "world/run_verification.hpp"

namespace tolvane::leaderboard {

constexpr std::string_view verdict_reply(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Undecodable: return kReplyVersionTooOld;
        case RunOutcome::MovesAfterDeath: return kReplyNoMovesAfterDeath;
        case RunOutcome::NotEnded: return kReplyNoEarlyExits;
        case RunOutcome::Died:
        case RunOutcome::FoundTreasure: return kReplyOk;
    }
    return kReplyVersionTooOld;
}

}  // namespace tolvane::leaderboard
