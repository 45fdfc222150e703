#include "world/enemy_ai.hpp"

#include <cmath>
#include <cstdlib>

#include "world/numeric.hpp"

namespace tolvane::world {
namespace decisions {

void retaliate(Fighter& actor, Behaviour& behaviour, TurnContext& context) {
    if (actor.retaliation) {
        // One round of winding up, then a blow toward where the attacker
        // stood, whether or not it is still there.
        if (!behaviour.waiting) {
            behaviour.waiting = true;
            return;
        }
        const auto [rx, ry] = *actor.retaliation;
        step(actor, rx, ry, context);
        actor.retaliation.reset();
        behaviour.waiting = false;
        return;
    }
    const std::uint64_t k = std::uint64_t{context.rng.next_mod(20)} + 1;
    if (context.round % k == 0) wander(actor, context);
}

}  // namespace decisions

void wander_contested(Fighter& actor, std::uint32_t d, TurnContext& context) {
    static constexpr std::int32_t kDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const std::int32_t dx = kDirections[d][0];
    const std::int32_t dy = kDirections[d][1];
    const std::int32_t tx = actor.x + dx;
    const std::int32_t ty = actor.y + dy;
    // The player (fighter 0) is not looked at: a wanderer that steps into the
    // player strikes it.
    if (living_enemy_on(actor, tx, ty, context)) return;
    const TileKind kind = context.level.tile_at(tx, ty).kind;
    if (kind != TileKind::Floor && kind != TileKind::Wall) return;
    if (d == 2 && context.level.tile_at(tx, ty + 1).kind == TileKind::Wall) return;
    step(actor, dx, dy, context);
}

}  // namespace tolvane::world
