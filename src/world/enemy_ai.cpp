#include "world/enemy_ai.hpp"

#include <cmath>
#include <cstdlib>

#include "world/numeric.hpp"

namespace tolvane::world {
namespace {

std::int32_t sign(std::int32_t v) { return (v > 0) - (v < 0); }

bool open_for_beam_being(const Level& level, std::int32_t x, std::int32_t y) {
    return !blocks_step(level.tile_at(x, y).kind);
}

const Fighter& player_of(const TurnContext& context) {
    if (context.fighters.empty()) fatal("an enemy acted without a player in the fighter list");
    return context.fighters.front();
}

}  // namespace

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

void hunt(Fighter& actor, const Behaviour& behaviour, TurnContext& context) {
    const Fighter& player = player_of(context);
    const std::int32_t dx = player.x - actor.x;
    const std::int32_t dy = player.y - actor.y;
    const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    if ((context.round & 2) == 0 && behaviour.sight >= distance) {
        // The vertical gap is closed first, the horizontal one only on the
        // player's row.
        if (dy == 0) {
            step(actor, sign(dx), 0, context);
        } else {
            step(actor, 0, sign(dy), context);
        }
    } else if ((context.round & 1) == 0 && distance > behaviour.sight) {
        wander(actor, context);
    }
}

void beam(Fighter& actor, const Behaviour& behaviour, TurnContext& context) {
    if (checked_rem(context.round, behaviour.period) == 0) {
        fire_beams(actor, context);
        return;
    }
    // Keep the distance: back away along the axis on which the player is
    // nearer, then the other; only when both are closed, close in along the
    // farther one. Lined up with the player, the first choice is to stay put.
    const Fighter& player = player_of(context);
    const std::int32_t dx = player.x - actor.x;
    const std::int32_t dy = player.y - actor.y;
    const std::int32_t away_x = -sign(dx);
    const std::int32_t away_y = -sign(dy);
    const Level& level = context.level;
    const auto open_x = [&] { return open_for_beam_being(level, actor.x + away_x, actor.y); };
    const auto open_y = [&] { return open_for_beam_being(level, actor.x, actor.y + away_y); };
    // One step, in the first direction that is open (looking costs no die).
    std::int32_t step_x = 0;
    std::int32_t step_y = 0;
    if (std::abs(dx) < std::abs(dy)) {
        if (open_x()) {
            step_x = away_x;
        } else if (open_y()) {
            step_y = away_y;
        } else {
            step_y = sign(dy);
        }
    } else {
        if (open_y()) {
            step_y = away_y;
        } else if (open_x()) {
            step_x = away_x;
        } else {
            step_x = sign(dx);
        }
    }
    step(actor, step_x, step_y, context);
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
