#pragma once
// The enemies' decisions: small, local, with no path finding.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "world/fighter.hpp"
#include "base/fatal.hpp"
#include "world/numeric.hpp"
#include "world/rules.hpp"

namespace tolvane::world {

// The decisions that take more than a draw and a step; act calls them. They
// live in a namespace of their own so that argument-dependent lookup does not
// offer them beside same-named helpers of code that uses this header.
namespace decisions {
void retaliate(Fighter& actor, Behaviour& behaviour, TurnContext& context);
}  // namespace decisions

// The rest of a random step attempt in direction d (0 right, 1 left, 2 down,
// 3 up) once the draw is made, when the index cannot tell its outcome at once.
void wander_contested(Fighter& actor, std::uint32_t d, TurnContext& context);

// One random step attempt (used by Retaliate, Wander and Hunt).
//
// The usual cases are inline, told by the index at once, when no events are
// to be reported and the cell is not the placeholder's (0, 0): nobody living
// on the cell, where nothing is struck, a wall stops the wanderer and a floor
// takes it; or a living fighter other than the player there, which stops it.
// The same outcomes as the general path, without looking twice.
template <bool kQuiet = false>
[[gnu::always_inline]] inline void wander(Fighter& actor, TurnContext& context) {
    static constexpr std::int32_t kDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const std::uint32_t d = context.rng.next_u32() & 3;
    const std::int32_t tx = actor.x + kDirections[d][0];
    const std::int32_t ty = actor.y + kDirections[d][1];
    if (quiet_turn<kQuiet>(context) && on_map_past_corner(tx, ty)) {
        Occupancy& index = *context.occupants;
        const std::size_t cell = Level::index(tx, ty);
        if (index.nobody_living_in(cell)) {
            const Level& level = context.level;
            if (level.tiles[cell].kind != TileKind::Floor) return;
            // A wanderer does not step down onto a cell just above a wall.
            if (d == 2 && level.tile_at(tx, ty + 1).kind == TileKind::Wall) return;
            actor.x = tx;
            actor.y = ty;
            index.moved_to_vacant<kQuiet>(context.actor_slot, cell);
            train(actor, Stat::Leg, context.log, context.round);
            return;
        }
        // A wanderer strikes the player only: any other living fighter on
        // the cell stops it before it looks at the tile.
        if (index.living_besides_in(cell, 0)) return;
    }
    wander_contested(actor, d, context);
}

namespace detail {
inline std::int32_t sign(std::int32_t v) { return (v > 0) - (v < 0); }
inline bool open_for_beam_being(const Level& level, std::int32_t x, std::int32_t y) {
    return !blocks_step(level.tile_at(x, y).kind);
}
// The enemy phase of a quiet turn begins only once the player was found in
// the list, so it does not look again.
template <bool kQuiet>
const Fighter& player_of(const TurnContext& context) {
    if (!kQuiet && context.fighters.empty()) fatal("an enemy acted without a player in the fighter list");
    return context.fighters.front();
}
}  // namespace detail

// Hunters and beam beings act every round, so their decisions are inline in
// the enemy phase; only firing a beam is a call.
namespace decisions {

template <bool kQuiet = false>
[[gnu::always_inline]] inline void hunt(Fighter& actor, const Behaviour& behaviour, TurnContext& context) {
    // In a round with both bits set neither choice below is open.
    if ((context.round & 3) == 3) return;
    const Fighter& player = detail::player_of<kQuiet>(context);
    const std::int32_t dx = player.x - actor.x;
    const std::int32_t dy = player.y - actor.y;
    const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if ((context.round & 2) == 0 && behaviour.sight >= distance) {
        // The vertical gap is closed first, the horizontal one only on the
        // player's row.
        if (dy == 0) {
            step<kQuiet>(actor, detail::sign(dx), 0, context);
        } else {
            step<kQuiet>(actor, 0, detail::sign(dy), context);
        }
    } else if ((context.round & 1) == 0 && distance > behaviour.sight) {
        wander<kQuiet>(actor, context);
    }
}

template <bool kQuiet = false>
[[gnu::always_inline]] inline void beam(Fighter& actor, const Behaviour& behaviour, TurnContext& context) {
    if (checked_rem(context.round, behaviour.period) == 0) {
        fire_beams(actor, context);
        return;
    }
    // Keep the distance: back away along the axis on which the player is
    // nearer, then the other; only when both are closed, close in along the
    // farther one. Lined up with the player, the first choice is to stay put.
    const Fighter& player = detail::player_of<kQuiet>(context);
    const std::int32_t dx = player.x - actor.x;
    const std::int32_t dy = player.y - actor.y;
    const std::int32_t away_x = -detail::sign(dx);
    const std::int32_t away_y = -detail::sign(dy);
    const Level& level = context.level;
    // Away from the map's edge every cell looked at lies on the map.
    const bool inland = static_cast<std::uint32_t>(actor.x - 1) < kLevelWidth - 2 &&
                        static_cast<std::uint32_t>(actor.y - 1) < kLevelHeight - 2;
    const auto open_at = [&](std::int32_t x, std::int32_t y) {
        return inland ? !blocks_step(level.tiles[Level::index(x, y)].kind) : detail::open_for_beam_being(level, x, y);
    };
    const auto open_x = [&] { return open_at(actor.x + away_x, actor.y); };
    const auto open_y = [&] { return open_at(actor.x, actor.y + away_y); };
    // One step, in the first direction that is open (looking costs no die).
    std::int32_t step_x = 0;
    std::int32_t step_y = 0;
    if (std::abs(dx) < std::abs(dy)) {
        if (open_x()) {
            step_x = away_x;
        } else if (open_y()) {
            step_y = away_y;
        } else {
            step_y = detail::sign(dy);
        }
    } else {
        if (open_y()) {
            step_y = away_y;
        } else if (open_x()) {
            step_x = away_x;
        } else {
            step_x = detail::sign(dx);
        }
    }
    step<kQuiet>(actor, step_x, step_y, context);
}

}  // namespace decisions

// One decision of the acting fighter and its action. The fighter stays in its
// slot, which the rules read as holding the placeholder (see TurnContext).
// kQuiet: the turn has the index and reports no events (see quiet_turn).
template <bool kQuiet = false>
[[gnu::always_inline]] inline void act(Fighter& actor, Behaviour& behaviour, TurnContext& context) {
    // Wanderers are the most common actors: told first.
    if (behaviour.kind == BehaviourKind::Wander) {
        wander<kQuiet>(actor, context);
        return;
    }
    switch (behaviour.kind) {
        case BehaviourKind::Retaliate: decisions::retaliate(actor, behaviour, context); break;
        case BehaviourKind::Hunt: decisions::hunt<kQuiet>(actor, behaviour, context); break;
        case BehaviourKind::Beam: decisions::beam<kQuiet>(actor, behaviour, context); break;
        case BehaviourKind::Idle:
        case BehaviourKind::Player:
        default: break;
    }
}

}  // namespace tolvane::world
