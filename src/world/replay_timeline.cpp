/*
 * Replays a recorded run once, storing sparse snapshots on the way, then moves a single working
 * dungeon to whichever action count is asked for. The constructor fills generated_, the keyframes
 * and the final log, which nothing here changes afterwards; seek picks a keyframe, restores it if
 * needed and applies the recorded actions still missing. position_ has to match the number of
 * actions applied to current_, so code that changes one changes the other.
 */
#include "world/replay_timeline.hpp"

#include <algorithm>
#include <utility>

#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane::world {
namespace {

bool same_cell(const Tile& a, const Tile& b) { return a.kind == b.kind && a.value == b.value; }

}  // namespace

// An interval of 0 is raised to 1, since it is used as a divisor below. generated_ has to be
// filled before the first take_keyframe, which compares against it.
ReplayTimeline::ReplayTimeline(const DungeonSave& save, std::size_t keyframe_every)
    : seed_(save.seed), actions_(save.actions), keyframe_every_(std::max<std::size_t>(keyframe_every, 1)) {
    Dungeon dungeon = Dungeon::create(seed_);
    generated_ = dungeon.levels;
    // Who stands where and where beams stop are rebuilt with every restore,
    // not kept with the levels.
    for (Level& level : generated_) {
        level.occupants.clear();
        level.beam_stops.clear();
    }
    dungeon.actions.reserve(actions_.size());
    keyframes_.reserve(actions_.size() / keyframe_every_ + 1);
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        // Taken before action i is applied, so the keyframe holds the dungeon after exactly i
        // actions.
        if (i % keyframe_every_ == 0) keyframes_.push_back(take_keyframe(dungeon));
        apply(dungeon, actions_[i]);
    }
    // A record with no actions never enters the loop, yet seek needs at least one keyframe.
    if (keyframes_.empty()) keyframes_.push_back(take_keyframe(dungeon));
    final_log_ = dungeon.log;
    current_ = std::move(dungeon);
    position_ = actions_.size();
    seek(0);
}

ReplayTimeline::Keyframe ReplayTimeline::take_keyframe(const Dungeon& dungeon) const {
    Keyframe keyframe;
    keyframe.position = dungeon.actions.size();
    keyframe.rng = dungeon.rng;
    keyframe.log_size = dungeon.log.size();
    keyframe.level_index = dungeon.level_index;
    keyframe.round = dungeon.round;
    keyframe.just_arrived = dungeon.just_arrived;
    keyframe.level_up_pending = dungeon.level_up_pending;
    keyframe.fighters = dungeon.fighters;
    keyframe.behaviours = dungeon.behaviours;
    for (std::size_t l = 0; l < dungeon.levels.size(); ++l) {
        const Level& now = dungeon.levels[l];
        const Level& before = generated_[l];
        keyframe.treasure_found.push_back(now.treasure_found);
        for (std::size_t cell = 0; cell < kLevelCells; ++cell) {
            // Unchanged cells are left out; restore gets them back from generated_.
            if (same_cell(now.tiles[cell], before.tiles[cell]) && now.loot[cell] == before.loot[cell]) continue;
            keyframe.changes.push_back(CellChange{static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(cell),
                                                  now.tiles[cell], now.loot[cell]});
        }
    }
    keyframe.changes.shrink_to_fit();
    return keyframe;
}

void ReplayTimeline::restore(const Keyframe& keyframe) {
    // Assigning into the current dungeon reuses its buffers: the action list
    // keeps room for the whole record, the level grids their size.
    current_.seed = seed_;
    current_.actions.assign(actions_.begin(), actions_.begin() + static_cast<std::ptrdiff_t>(keyframe.position));
    current_.rng = keyframe.rng;
    current_.log = final_log_.first(keyframe.log_size);
    // Starts from the generated grids so that changes made after the keyframe vanish; the
    // keyframe's own cells are then laid on top.
    current_.levels = generated_;
    for (const CellChange& change : keyframe.changes) {
        current_.levels[change.level].tiles[change.cell] = change.tile;
        current_.levels[change.level].loot[change.cell] = change.loot;
    }
    for (std::size_t l = 0; l < current_.levels.size(); ++l) {
        current_.levels[l].treasure_found = keyframe.treasure_found[l];
    }
    current_.level_index = keyframe.level_index;
    current_.fighters = keyframe.fighters;
    current_.behaviours = keyframe.behaviours;
    current_.round = keyframe.round;
    current_.just_arrived = keyframe.just_arrived;
    current_.level_up_pending = keyframe.level_up_pending;
    // Waits until tiles and fighters are in place: the levels copied from generated_ carry no
    // occupants or beam stops.
    current_.reindex();
    position_ = keyframe.position;
}

void ReplayTimeline::seek(std::size_t n) {
    n = std::min(n, actions_.size());
    // The index is capped because the loop takes no keyframe after the last action: 2048 actions
    // at interval 1024 give keyframes 0 and 1, while a seek to 2048 computes 2.
    const Keyframe& keyframe = keyframes_[std::min(n / keyframe_every_, keyframes_.size() - 1)];
    // Playing on from here is never longer than from the keyframe.
    if (position_ > n || position_ < keyframe.position) restore(keyframe);
    // At interval 1024, going from 1500 to 2000 applies 500 actions; going from 1500 to 3000
    // restores 2048 and applies 952.
    while (position_ < n) {
        apply(current_, actions_[position_]);
        ++position_;
    }
}

void ReplayTimeline::step_forward(TurnEvents* events) {
    if (position_ >= actions_.size()) return;
    apply(current_, actions_[position_], events);
    ++position_;
}

std::size_t ReplayTimeline::keyframe_bytes() const {
    std::size_t bytes = keyframes_.capacity() * sizeof(Keyframe);
    for (const Keyframe& keyframe : keyframes_) {
        bytes += keyframe.fighters.capacity() * sizeof(Fighter);
        for (const Fighter& fighter : keyframe.fighters) {
            if (fighter.name.kind() == FighterKind::Custom) bytes += sizeof(std::string) + fighter.name.custom_text().capacity();
        }
        bytes += keyframe.behaviours.capacity() * sizeof(Behaviour);
        bytes += keyframe.changes.capacity() * sizeof(CellChange);
        // The flags are counted as packed bits, with one size_t added to cover the rounded-down
        // division.
        bytes += keyframe.treasure_found.capacity() / 8 + sizeof(std::size_t);
    }
    for (const Level& level : generated_) {
        bytes += sizeof(Level) + level.tiles.capacity() * sizeof(Tile) + level.loot.capacity() * sizeof(Loot) +
                 level.spawns.capacity() * sizeof(FighterTemplate) + level.rooms.capacity() * sizeof(Room);
    }
    return bytes;
}

}  // namespace tolvane::world
