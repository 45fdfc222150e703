#pragma once
// The enemies' decisions: small, local, with no path finding.
#include <cstdint>

#include "world/fighter.hpp"
#include "world/rules.hpp"

namespace tolvane::world {

// The decisions that take more than a draw and a step; act calls them. They
// live in a namespace of their own so that argument-dependent lookup does not
// offer them beside same-named helpers of code that uses this header.
namespace decisions {
void retaliate(Fighter& actor, Behaviour& behaviour, TurnContext& context);
void hunt(Fighter& actor, const Behaviour& behaviour, TurnContext& context);
void beam(Fighter& actor, const Behaviour& behaviour, TurnContext& context);
}  // namespace decisions

// The rest of a random step attempt in direction d (0 right, 1 left, 2 down,
// 3 up) once the draw is made, when the index cannot tell its outcome at once.
void wander_contested(Fighter& actor, std::uint32_t d, TurnContext& context);

// One random step attempt (used by Retaliate, Wander and Hunt).
//
// The usual case is inline, told by the index at once: nobody living on the
// cell (nor the placeholder, which only stands on (0, 0)) and no events to
// report. Then nothing is struck, a wall stops the wanderer and a floor takes
// it: the same outcome as the general path, without looking twice.
[[gnu::always_inline]] inline void wander(Fighter& actor, TurnContext& context) {
    static constexpr std::int32_t kDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const std::uint32_t d = context.rng.next_u32() & 3;
    const std::int32_t tx = actor.x + kDirections[d][0];
    const std::int32_t ty = actor.y + kDirections[d][1];
    Occupancy* const index = context.occupants;
    if (index && !context.events && (tx != 0 || ty != 0) && index->nobody_living_at(tx, ty)) {
        const Level& level = context.level;
        if (level.tile_at(tx, ty).kind != TileKind::Floor) return;
        // A wanderer does not step down onto a cell just above a wall.
        if (d == 2 && level.tile_at(tx, ty + 1).kind == TileKind::Wall) return;
        actor.x = tx;
        actor.y = ty;
        index->moved(context.actor_slot, tx, ty);
        train(actor, Stat::Leg, context.log, context.round);
        return;
    }
    wander_contested(actor, d, context);
}

// One decision of the acting fighter and its action. The fighter stays in its
// slot, which the rules read as holding the placeholder (see TurnContext).
[[gnu::always_inline]] inline void act(Fighter& actor, Behaviour& behaviour, TurnContext& context) {
    // Wanderers are the most common actors: told first.
    if (behaviour.kind == BehaviourKind::Wander) {
        wander(actor, context);
        return;
    }
    switch (behaviour.kind) {
        case BehaviourKind::Retaliate: decisions::retaliate(actor, behaviour, context); break;
        case BehaviourKind::Hunt: decisions::hunt(actor, behaviour, context); break;
        case BehaviourKind::Beam: decisions::beam(actor, behaviour, context); break;
        case BehaviourKind::Idle:
        case BehaviourKind::Player:
        default: break;
    }
}

}  // namespace tolvane::world
