#include "world/run_verification.hpp"

#include "world/player_actions.hpp"

namespace tolvane {
namespace {

RunVerdict verdict_now(const Dungeon& dungeon, RunOutcome outcome) {
    RunVerdict verdict;
    verdict.outcome = outcome;
    verdict.treasure = dungeon.player_treasure();
    verdict.round = dungeon.round;
    return verdict;
}

RunOutcome ending_of(const Dungeon& dungeon) {
    return dungeon.player_dead()      ? RunOutcome::Died
           : dungeon.treasure_found() ? RunOutcome::FoundTreasure
                                      : RunOutcome::NotEnded;
}

bool move_after_death(const Dungeon& dungeon, PlayerAction action) {
    return action.is_movement() && dungeon.player_dead();
}

}  // namespace

RunVerdict verify_run(std::span<const std::uint8_t> run_bytes) {
    auto save = decode_save(run_bytes);
    if (!save) {
        RunVerdict verdict;
        verdict.error = save.error();
        return verdict;
    }
    Dungeon dungeon = Dungeon::create(save->seed);
    // The verdict needs no log, and a long run on the deepest level logs
    // several entries a round: counting them keeps a submission's memory flat.
    dungeon.log.keep_entries = false;
    for (const PlayerAction& action : save->actions) {
        if (move_after_death(dungeon, action)) return verdict_now(dungeon, RunOutcome::MovesAfterDeath);
        apply(dungeon, action);
    }
    return verdict_now(dungeon, ending_of(dungeon));
}

VerifiedReplay replay_and_verify(const DungeonSave& save, LogMode log_mode) {
    VerifiedReplay replay{Dungeon::create(save.seed), RunVerdict{}};
    Dungeon& dungeon = replay.dungeon;
    dungeon.log.keep_entries = log_mode == LogMode::Keep;
    dungeon.actions.reserve(save.actions.size());
    bool judged = false;
    for (const PlayerAction& action : save.actions) {
        if (!judged && move_after_death(dungeon, action)) {
            replay.verdict = verdict_now(dungeon, RunOutcome::MovesAfterDeath);
            judged = true;
        }
        apply(dungeon, action);
    }
    if (!judged) replay.verdict = verdict_now(dungeon, ending_of(dungeon));
    return replay;
}

}  // namespace tolvane
