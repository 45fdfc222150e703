#include "leaderboard/run_verification.hpp"

#include "world/dungeon.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {

RunVerdict verify_run(std::span<const std::uint8_t> run_bytes) {
    RunVerdict verdict;
    auto save = decode_save(run_bytes);
    if (!save) {
        verdict.error = save.error();
        return verdict;
    }
    Dungeon dungeon = Dungeon::create(save->seed);
    // The verdict needs no log, and a long run on the deepest level logs
    // several entries a round: counting them keeps a submission's memory flat.
    dungeon.log.keep_entries = false;
    for (const PlayerAction& action : save->actions) {
        if (action.is_movement() && dungeon.player_dead()) {
            verdict.outcome = RunOutcome::MovesAfterDeath;
            verdict.treasure = dungeon.player_treasure();
            verdict.round = dungeon.round;
            return verdict;
        }
        dungeon.perform(action);
        dungeon.descend(true);
    }
    verdict.treasure = dungeon.player_treasure();
    verdict.round = dungeon.round;
    verdict.outcome = dungeon.player_dead()      ? RunOutcome::Died
                      : dungeon.treasure_found() ? RunOutcome::FoundTreasure
                                                 : RunOutcome::NotEnded;
    return verdict;
}

}  // namespace tolvane::leaderboard
