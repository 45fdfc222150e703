#pragma once
// The rules of the game: stepping, striking with one d6, beams, lock picking,
// training. The number and order of dice below are part of every recorded run.
#include <cstdint>
#include <vector>

#include "world/fighter.hpp"
#include "world/game_log.hpp"
#include "world/level.hpp"
#include "world/rng.hpp"
#include "world/turn_events.hpp"

namespace tolvane::world {

// What a fighter acts on during its turn. The rules read the actor's slot
// as holding the Dummy placeholder, never the actor: the actor is not found
// on the cells it targets and is not struck by its own beams, while a
// placeholder standing on cell (0, 0) is, like any other fighter. The actor
// either stays in its slot (the dungeon's way) or is passed from outside
// the list with a placeholder put in its slot by the caller.
struct TurnContext {
    std::vector<Fighter>& fighters;
    Level& level;
    Rng& rng;
    GameLog& log;
    std::uint64_t round;
    // Where the turn's events go; none for a replay.
    TurnEvents* events = nullptr;
    // The acting fighter's slot.
    std::size_t actor_slot = 0;
    // The level's index of who stands where, kept up to date by the rules,
    // when the actor stands in its slot and the index holds this list (the
    // dungeon's turn); without it the rules scan the list.
    Occupancy* occupants = nullptr;
};

std::int32_t roll_d6(Rng& rng);

// Adds one training event for the stat; only fighters with training grow.
// Most fighters have none, so that test is inline and the rest is not.
void train_trainee(Fighter& fighter, Stat stat, GameLog& log, std::uint64_t round);
inline void train(Fighter& fighter, Stat stat, GameLog& log, std::uint64_t round) {
    if (fighter.training) train_trainee(fighter, stat, log, round);
}

// A step whose outcome the index cannot tell at once (someone living on the
// target cell, a door, the placeholder's cell, a cell off the map, events to
// report, no index).
void step_contested(Fighter& actor, std::int32_t dx, std::int32_t dy, TurnContext& context);

// Whether (x, y) lies on the map and is not (0, 0), the only cell where the
// placeholder stands: one test, as x | y lies in 1..127 exactly then.
constexpr bool on_map_past_corner(std::int32_t x, std::int32_t y) {
    static_assert(kLevelWidth == 128 && kLevelHeight == 128);
    return static_cast<std::uint32_t>(x | y) - 1 < 127;
}

// Whether the turn has the index and reports no events: the quick cases
// below apply. The enemy phase of a turn that knows it (a replay's) passes
// kQuiet = true and is spared the test; its actors live, and the list holds
// the player.
template <bool kQuiet>
bool quiet_turn(const TurnContext& context) {
    return kQuiet || (context.occupants && !context.events);
}

// The fighter steps by (dx, dy): it strikes whoever lives on the target cell,
// opens or picks a door there, or moves onto it unless the cell blocks it.
//
// The usual case is inline, told by the index at once: nobody living on the
// cell (nor the placeholder), no door on it and no events to report. Nothing
// is struck and no die is cast: the fighter moves unless the cell blocks it.
template <bool kQuiet = false>
[[gnu::always_inline]] inline void step(Fighter& actor, std::int32_t dx, std::int32_t dy, TurnContext& context) {
    const std::int32_t tx = actor.x + dx;
    const std::int32_t ty = actor.y + dy;
    if (quiet_turn<kQuiet>(context) && on_map_past_corner(tx, ty)) {
        Occupancy& index = *context.occupants;
        const std::size_t cell = Level::index(tx, ty);
        if (index.nobody_living_in(cell)) {
            const TileKind kind = context.level.tiles[cell].kind;
            if (kind != TileKind::Door && kind != TileKind::LockedDoor) {
                if (blocks_step(kind)) return;
                actor.x = tx;
                actor.y = ty;
                index.moved_to_vacant<kQuiet>(context.actor_slot, cell);
                train(actor, Stat::Leg, context.log, context.round);
                return;
            }
        }
    }
    step_contested(actor, dx, dy, context);
}

void strike(Fighter& target, const Fighter& attacker, TurnContext& context);
void fire_beams(Fighter& actor, TurnContext& context);

// Whether a living fighter other than the player (slot 0) stands on (x, y),
// as the list shows it to the actor.
bool living_enemy_on(const Fighter& actor, std::int32_t x, std::int32_t y, TurnContext& context);

// The +2 level-up bonus (Arm, Leg, or Finger for any other stat).
void apply_level_up(Fighter& fighter, Stat stat);

}  // namespace tolvane::world
