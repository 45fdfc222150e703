#include "world/run_verification.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "world/player_actions.hpp"

namespace tolvane::world {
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
    const auto undecodable = [](const std::string& error) {
        RunVerdict verdict;
        verdict.error = error;
        return verdict;
    };
    // The actions are read straight from the bytes as they are replayed. A
    // record is still judged whole: one that breaks off after its player
    // died is undecodable, not a move after death.
    auto reader = ActionReader::open(run_bytes);
    if (!reader) return undecodable(reader.error());
    Dungeon dungeon = Dungeon::create(reader->seed());
    // The verdict needs no log, and a long run on the deepest level logs
    // several entries a round: counting them keeps a submission's memory flat.
    dungeon.log.keep_entries = false;
    std::optional<RunVerdict> verdict;
    while (!reader->done()) {
        auto action = reader->next();
        if (!action) return undecodable(action.error());
        if (verdict) continue;
        if (move_after_death(dungeon, action.value())) {
            verdict = verdict_now(dungeon, RunOutcome::MovesAfterDeath);
            continue;
        }
        apply(dungeon, action.value());
    }
    if (auto done = reader->finish(); !done) return undecodable(done.error());
    return verdict ? *verdict : verdict_now(dungeon, ending_of(dungeon));
}

namespace {

// Replays actions as a quickload does, judging the record on the way: the
// verdict is taken where verify_run's replay would have stopped.
class JudgedReplay {
public:
    JudgedReplay(std::uint64_t seed, LogMode log_mode, std::size_t expected_actions)
        : replay_{Dungeon::create(seed), RunVerdict{}} {
        replay_.dungeon.log.keep_entries = log_mode == LogMode::Keep;
        replay_.dungeon.actions.reserve(expected_actions);
    }
    void apply_next(PlayerAction action) {
        Dungeon& dungeon = replay_.dungeon;
        if (!judged_ && move_after_death(dungeon, action)) {
            replay_.verdict = verdict_now(dungeon, RunOutcome::MovesAfterDeath);
            judged_ = true;
        }
        apply(dungeon, action);
    }
    VerifiedReplay finish() && {
        if (!judged_) replay_.verdict = verdict_now(replay_.dungeon, ending_of(replay_.dungeon));
        return std::move(replay_);
    }

private:
    VerifiedReplay replay_;
    bool judged_ = false;
};

}  // namespace

VerifiedReplay replay_and_verify(const DungeonSave& save, LogMode log_mode) {
    JudgedReplay replay(save.seed, log_mode, save.actions.size());
    for (const PlayerAction& action : save.actions) replay.apply_next(action);
    return std::move(replay).finish();
}

Result<VerifiedReplay> replay_and_verify(std::span<const std::uint8_t> run_bytes, LogMode log_mode) {
    auto reader = ActionReader::open(run_bytes);
    if (!reader) return Error{reader.error()};
    JudgedReplay replay(reader->seed(), log_mode,
                        static_cast<std::size_t>(std::min(reader->count(), kMaxReservedActions)));
    while (!reader->done()) {
        auto action = reader->next();
        if (!action) return Error{action.error()};
        replay.apply_next(action.value());
    }
    if (auto done = reader->finish(); !done) return Error{done.error()};
    return std::move(replay).finish();
}

}  // namespace tolvane::world
