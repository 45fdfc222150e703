#pragma once
// What a recorded run goes through, counted by replaying it with its turn
// events: the corpus generator picks its runs by these counts and the corpus
// test checks that the kept records still show them.
#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "world/dungeon.hpp"
#include "world/message.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"
#include "world/turn_events.hpp"

namespace tolvane::testing {

struct RunFeatures {
    std::size_t actions = 0;
    std::size_t level_ups = 0;        // level-up choices made while one was pending
    std::size_t level_up_actions = 0;  // level-up actions recorded, pending or not
    std::size_t stats_trained = 0;    // stat points grown by use (log entries)
    std::size_t beams = 0;            // beams fired
    std::size_t picked_locks = 0;     // doors opened by picking their lock
    std::size_t enemy_falls = 0;      // times an enemy was reported incapacitated
    std::size_t most_standing = 0;    // the most fighters standing on one level at once
    std::size_t most_near = 0;        // the most enemies standing within two cells of the player at once
    std::uint64_t deepest = 0;        // the deepest level index reached
    bool player_dead = false;
    bool treasure_found = false;
    std::size_t actions_after_end = 0;  // actions recorded after the player fell or took the great treasure
};

inline std::size_t standing_fighters(const world::Dungeon& dungeon) {
    return static_cast<std::size_t>(std::count_if(dungeon.fighters.begin(), dungeon.fighters.end(),
                                                  [](const world::Fighter& f) { return f.health > 0; }));
}

// Enemies standing within two cells (either way, diagonals included) of the player.
inline std::size_t crowd_around_player(const world::Dungeon& dungeon) {
    const world::Fighter& player = dungeon.player();
    std::size_t crowd = 0;
    for (std::size_t slot = 1; slot < dungeon.fighters.size(); ++slot) {
        const world::Fighter& f = dungeon.fighters[slot];
        if (f.health > 0 && std::abs(f.x - player.x) <= 2 && std::abs(f.y - player.y) <= 2) ++crowd;
    }
    return crowd;
}

inline RunFeatures features_of(const world::DungeonSave& save) {
    RunFeatures features;
    world::Dungeon dungeon = world::Dungeon::create(save.seed);
    world::TurnEvents events;
    bool ended = false;
    features.most_standing = standing_fighters(dungeon);
    for (const world::PlayerAction& action : save.actions) {
        if (action.kind == world::ActionKind::LevelUp) {
            ++features.level_up_actions;
            if (dungeon.level_up_pending) ++features.level_ups;
        }
        events.clear();
        world::apply(dungeon, action, &events);
        for (const world::TurnEvent& event : events) {
            if (std::holds_alternative<world::event::BeamFired>(event)) ++features.beams;
            if (const auto* opened = std::get_if<world::event::DoorOpened>(&event); opened && opened->picked)
                ++features.picked_locks;
            if (const auto* died = std::get_if<world::event::Died>(&event); died && died->slot != 0)
                ++features.enemy_falls;
        }
        features.most_standing = std::max(features.most_standing, standing_fighters(dungeon));
        features.most_near = std::max(features.most_near, crowd_around_player(dungeon));
        features.deepest = std::max(features.deepest, dungeon.level_index);
        if (ended) ++features.actions_after_end;
        ended = ended || dungeon.player_dead() || dungeon.treasure_found();
    }
    for (const world::LogEntry& entry : dungeon.log.entries)
        if (std::holds_alternative<world::msg::StatTrained>(entry.message)) ++features.stats_trained;
    features.actions = save.actions.size();
    features.player_dead = dungeon.player_dead();
    features.treasure_found = dungeon.treasure_found();
    return features;
}

}  // namespace tolvane::testing
