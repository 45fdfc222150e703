/*
 * Keeps one pose per fighter slot and one scene for the current level in step with a dungeon that
 * it only reads. Following the dungeon comes first, as it decides whether old poses still apply;
 * turn events then set timers and add effects, and advancing plays them out frame by frame. Slot 0
 * is treated as the player throughout. The seed, level index and action count stored last are what
 * reveal a new run or level.
 */
#include "view/run_animation.hpp"

#include <type_traits>
#include <variant>

#include "view/cell_geometry.hpp"

namespace tolvane::view {
namespace {

constexpr std::uint8_t kHitMarkerTile = 34;
constexpr std::uint8_t kMissMarkerTile = 33;
constexpr std::uint8_t kBeamTile = 32;
constexpr float kMarkerSeconds = 0.75f;
constexpr float kBeamSeconds = 0.2f;

bool on_rope(const world::Level& level, const world::Fighter& fighter) {
    return level.tile_at(fighter.x, fighter.y).kind == world::TileKind::Rope;
}

// A fresh scene sees from where the player stands: the start cell on arriving
// on a level, wherever the run left the player after a jump (a load, a seek).
LevelScene fresh_scene(const world::Dungeon& dungeon) {
    LevelScene scene;
    const world::Level& level = dungeon.current_level();
    // Without fighters the first spawn stands in for the player, and without spawns the scene
    // keeps its default observer cell.
    if (!dungeon.fighters.empty()) {
        scene.observer_x = dungeon.fighters.front().x;
        scene.observer_y = dungeon.fighters.front().y;
    } else if (!level.spawns.empty()) {
        scene.observer_x = level.spawns.front().x;
        scene.observer_y = level.spawns.front().y;
    }
    return scene;
}

}  // namespace

void RunAnimation::reset(const world::Dungeon& dungeon) {
    fighters_.assign(dungeon.fighters.size(), VisualState{});
    level_ = fresh_scene(dungeon);
    started_ = true;
    seed_ = dungeon.seed;
    level_index_ = dungeon.level_index;
    actions_ = dungeon.actions.size();
}

void RunAnimation::enter_level(const world::Dungeon& dungeon) {
    // The player's pose is moved out before the assignment below overwrites every slot, then put
    // back, so a step or marker in progress carries over to the new level.
    VisualState player = fighters_.empty() ? VisualState{} : std::move(fighters_.front());
    fighters_.assign(dungeon.fighters.size(), VisualState{});
    if (!fighters_.empty()) fighters_.front() = std::move(player);
    level_ = fresh_scene(dungeon);
    level_index_ = dungeon.level_index;
}

void RunAnimation::follow(const world::Dungeon& dungeon) {
    // With the same seed, an equal or larger action count passes as the same run going on: 40 to
    // 41 continues, 40 to 25 starts over.
    if (!started_ || dungeon.seed != seed_ || dungeon.actions.size() < actions_) {
        reset(dungeon);
        return;
    }
    if (dungeon.level_index != level_index_) enter_level(dungeon);
    actions_ = dungeon.actions.size();
    // The list only grows here, so existing poses keep their slots and newcomers begin at rest.
    if (fighters_.size() < dungeon.fighters.size()) fighters_.resize(dungeon.fighters.size());
}

// Grows the list to reach an unknown slot. Growing can move the elements, so a returned reference
// must not be kept across a call with a higher slot.
VisualState& RunAnimation::fighter(std::size_t slot) {
    if (slot >= fighters_.size()) fighters_.resize(slot + 1);
    return fighters_[slot];
}

void RunAnimation::absorb(const world::TurnEvents& events) {
    for (const world::TurnEvent& turn_event : events) {
        // The chain has no final else: an event of any other type changes nothing on screen.
        std::visit(
            [this](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                // The timer set below is 1 plus slot / count, so slot 3 of 12 gets 1.25 and slot 0
                // gets 1. A count of 0 is handled apart because the division would give infinity
                // or NaN.
                if constexpr (std::is_same_v<E, world::event::Stepped>) {
                    VisualState& v = fighter(e.slot);
                    v.from_x = e.from_x;
                    v.from_y = e.from_y;
                    // Fighters later in the list start their step a little later.
                    v.move_timer = e.count == 0 ? 1.0f
                                                : static_cast<float>(e.slot) / static_cast<float>(e.count) + 1.0f;
                    // A purely vertical step has dx 0 and leaves the fighter facing as before.
                    if (e.dx < 0) v.facing_left = true;
                    if (e.dx > 0) v.facing_left = false;
                } else if constexpr (std::is_same_v<E, world::event::Struck>) {
                    VisualState& v = fighter(e.target);
                    // One marker per point of damage, and a single miss marker when there is none.
                    // The offsets are 20 pixels apart and centred on 6 whatever the number: one
                    // marker sits at 6, three at -14, 6 and 26.
                    const std::int32_t markers = e.damage > 1 ? e.damage : 1;
                    const std::uint8_t tile = e.damage > 0 ? kHitMarkerTile : kMissMarkerTile;
                    for (std::int32_t k = 0; k < markers; ++k) {
                        v.effects.push_back(
                            Effect{0.0, 0, 16 - 10 * markers + 20 * k, kMarkerSeconds, 1.0f, tile, true});
                    }
                } else if constexpr (std::is_same_v<E, world::event::BeamFired>) {
                    VisualState& v = fighter(e.actor);
                    // The bounds are cell offsets from the actor and both ends are included, so -2
                    // to 3 gives six segments. An empty range, with left above right, adds none.
                    // The vertical arm uses the same tile turned by 90 degrees.
                    for (std::int32_t k = e.left; k <= e.right; ++k) {
                        v.effects.push_back(Effect{0.0, kCellPixels * k, 0, kBeamSeconds, 1.0f, kBeamTile, false});
                    }
                    for (std::int32_t k = e.top; k <= e.bottom; ++k) {
                        v.effects.push_back(Effect{90.0, 0, kCellPixels * k, kBeamSeconds, 1.0f, kBeamTile, false});
                    }
                } else if constexpr (std::is_same_v<E, world::event::DoorOpened>) {
                    level_.start_door_animation(e.x, e.y);
                }
            },
            turn_event);
    }
}

void RunAnimation::observe(const world::Fighter& player) {
    level_.observer_x = player.x;
    level_.observer_y = player.y;
}

void RunAnimation::advance(const world::Dungeon& dungeon, float dt) {
    level_.age_door_animations(dt);
    const world::Level& level = dungeon.current_level();
    for (std::size_t i = 0; i < dungeon.fighters.size(); ++i) {
        const world::Fighter& f = dungeon.fighters[i];
        // Looking the pose up through fighter() adds any slot still missing, so this loop cannot
        // index past the list.
        animate(f, fighter(i), dt, on_rope(level, f));
    }
}

bool RunAnimation::player_moving() const { return !fighters_.empty() && fighters_.front().move_timer > 0.0f; }

}  // namespace tolvane::view
