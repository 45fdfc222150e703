#pragma once
// A recorded run that can be looked at after any number of its actions, in
// any order: the dungeon after action N, for N from 0 to the record's count.
//
// Building the timeline replays the record once and keeps keyframes on the
// way: every `keyframe_every` actions the dungeon's small state (generator,
// fighters, counters) and the cells of its levels that differ from the levels
// as generated. The log is not copied into keyframes at all: the log after N
// actions is the first entries of the final log, which shares its full chunks
// with every prefix taken from it. A seek restores the last keyframe at or
// before the target and applies the actions after it, so a seek costs at
// most one keyframe interval of actions wherever it lands, backwards or
// forwards; a seek a little ahead of the current position just plays on.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/dungeon.hpp"
#include "world/game_log.hpp"
#include "world/level.hpp"
#include "world/rng.hpp"
#include "world/turn_events.hpp"

namespace tolvane::world {

struct DungeonSave;

class ReplayTimeline {
public:
    static constexpr std::size_t kDefaultKeyframeEvery = 1024;

    // Replays the whole record once; the timeline then stands at action 0.
    explicit ReplayTimeline(const DungeonSave& save, std::size_t keyframe_every = kDefaultKeyframeEvery);

    // The record's action count M.
    std::size_t action_count() const { return actions_.size(); }
    // The number of actions applied to dungeon(), from 0 to M.
    std::size_t position() const { return position_; }
    // The dungeon after position() actions, as a replay of that many actions
    // from the seed would leave it.
    const Dungeon& dungeon() const { return current_; }
    const std::vector<PlayerAction>& actions() const { return actions_; }

    // Moves to the dungeon after `n` actions; n past the end means the end.
    void seek(std::size_t n);
    void step_forward() { seek(position_ + 1); }
    // One action forward from here, its turn's events going to `events`;
    // nothing at the end.
    void step_forward(TurnEvents* events);
    // Nothing at action 0.
    void step_back() {
        if (position_ > 0) seek(position_ - 1);
    }

    std::size_t keyframe_count() const { return keyframes_.size(); }
    // Heap and inline bytes held by the keyframes and the generated levels
    // they are taken against: what the timeline costs beyond the replay.
    std::size_t keyframe_bytes() const;

private:
    // One cell of one level that differs from the level as generated.
    struct CellChange {
        std::uint32_t level = 0;
        std::uint32_t cell = 0;
        Tile tile;
        Loot loot;
    };
    struct Keyframe {
        std::size_t position = 0;
        Rng rng;
        std::size_t log_size = 0;
        std::uint64_t level_index = 0;
        std::uint64_t round = 1;
        bool just_arrived = false;
        bool level_up_pending = false;
        std::vector<Fighter> fighters;
        std::vector<Behaviour> behaviours;
        std::vector<CellChange> changes;
        std::vector<bool> treasure_found;
    };

    Keyframe take_keyframe(const Dungeon& dungeon) const;
    void restore(const Keyframe& keyframe);

    std::uint64_t seed_ = 0;
    std::vector<PlayerAction> actions_;
    std::size_t keyframe_every_;
    std::vector<Level> generated_;  // the levels as the seed made them
    std::vector<Keyframe> keyframes_;  // at positions 0, k, 2k, ...
    GameLog final_log_;  // the log after the last action
    Dungeon current_;
    std::size_t position_ = 0;
};

}  // namespace tolvane::world
