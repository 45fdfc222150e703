#include "world/rules.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "world/numeric.hpp"

namespace tolvane {
namespace {

// The placeholder is the only fighter with all five numbers at 1.
bool is_placeholder(const Fighter& f) {
    return f.max_health == 1 && f.health == 1 && f.arm == 1 && f.leg == 1 && f.finger == 1 && f.treasure == 0 &&
           !f.hovers;
}

// The slot of `target` in the context's list, or nothing when it is the
// placeholder (whatever befalls it is thrown away with it) or not in the list.
std::optional<std::size_t> slot_of(const Fighter& target, const TurnContext& context) {
    if (is_placeholder(target)) return std::nullopt;
    for (std::size_t i = 0; i < context.fighters.size(); ++i) {
        if (&context.fighters[i] == &target) return i;
    }
    return std::nullopt;
}

bool blocks_beam(const Level& level, std::int32_t x, std::int32_t y) {
    return blocks_step(level.tile_at(x, y).kind);
}

// The first offset from (x, y), counting 0, dir, 2 dir, ..., whose cell blocks
// the beam. Generated rooms always end in a wall; should a line ever run off
// the map instead, the first cell outside it ends the beam rather than the
// search running on for ever.
std::int32_t beam_end(const Level& level, std::int32_t x, std::int32_t y, bool horizontal, std::int32_t dir) {
    for (std::int32_t offset = 0;; offset += dir) {
        const std::int32_t cx = horizontal ? x + offset : x;
        const std::int32_t cy = horizontal ? y : y + offset;
        if (!Level::inside(cx, cy) || blocks_beam(level, cx, cy)) return offset;
    }
}

float& progress_of(Training& training, Stat stat) {
    switch (stat) {
        case Stat::Arm: return training.arm;
        case Stat::Leg: return training.leg;
        default: return training.finger;
    }
}

std::int32_t& stat_of(Fighter& fighter, Stat stat) {
    switch (stat) {
        case Stat::Arm: return fighter.arm;
        case Stat::Leg: return fighter.leg;
        default: return fighter.finger;
    }
}

// Each point of a stat makes the next one slower: the divisor grows by the
// factor per point above 10.
float training_divisor(std::int32_t value, Stat stat) {
    const float above = static_cast<float>(value - 10);
    switch (stat) {
        case Stat::Arm: return above * 5.0f + 10.0f;
        case Stat::Leg: return above * 50.0f + 50.0f;
        default: return above * 2.0f + 2.0f;
    }
}

}  // namespace

std::int32_t roll_d6(Rng& rng) { return static_cast<std::int32_t>(rng.next_mod(6)) + 1; }

void train(Fighter& fighter, Stat stat, GameLog& log, std::uint64_t round) {
    if (!fighter.training) return;
    std::int32_t& value = stat_of(fighter, stat);
    const float gain = 1.0f / training_divisor(value, stat);
    // Only stats of 10 and more are ever trained. Below that the divisor can
    // be zero, and an infinite gain would never leave the loop below.
    if (!std::isfinite(gain)) return;
    float& progress = progress_of(*fighter.training, stat);
    progress += gain;
    while (progress >= 1.0f) {
        progress -= 1.0f;
        value = wrapping_add(value, 1);
        log.push(round, msg::StatTrained{stat, fighter.name});
    }
}

void apply_level_up(Fighter& fighter, Stat stat) {
    std::int32_t& value = stat_of(fighter, stat);
    value = wrapping_add(value, 2);
}

void strike(Fighter& target, const Fighter& attacker, TurnContext& context) {
    const std::int32_t roll = roll_d6(context.rng);
    const std::int64_t need = std::int64_t{target.leg} - attacker.arm;
    std::int32_t damage = 0;
    if (roll < need) {
        context.log.push(context.round, msg::Miss{roll, attacker.arm, target.leg, attacker.name, target.name});
    } else {
        damage = static_cast<std::int32_t>(std::min<std::int64_t>((roll - need) / 6 + 1, INT32_MAX));
        target.health = std::max(target.health - std::min(damage, target.health), 0);
        context.log.push(context.round, msg::Hit{damage, roll, attacker.arm, target.leg, attacker.name, target.name});
        if (target.health == 0) {
            context.log.push(context.round, msg::Incapacitated{target.name});
            if (target.treasure > 0) {
                context.level.drop_loot(target.x, target.y, static_cast<std::uint32_t>(target.treasure));
            }
        }
    }
    if (context.events) {
        if (const auto slot = slot_of(target, context)) {
            context.events->push_back(event::Struck{*slot, damage, damage > 0});
            if (damage > 0 && target.health == 0) context.events->push_back(event::Died{*slot});
        }
    }
}

void step(Fighter& actor, std::int32_t dx, std::int32_t dy, TurnContext& context) {
    const std::int32_t tx = actor.x + dx;
    const std::int32_t ty = actor.y + dy;

    bool struck = false;
    for (Fighter& other : context.fighters) {
        if (other.x != tx || other.y != ty || other.health <= 0) continue;
        strike(other, actor, context);
        other.retaliation = std::pair{-dx, -dy};
        train(actor, Stat::Arm, context.log, context.round);
        struck = true;
    }

    const Tile tile = context.level.tile_at(tx, ty);
    if (tile.kind == TileKind::Door) {
        context.level.open_door(tx, ty);
        if (context.events) context.events->push_back(event::DoorOpened{tx, ty, false});
    } else if (tile.kind == TileKind::LockedDoor) {
        const std::int32_t lock = static_cast<std::int32_t>(tile.value);
        const std::int32_t roll = roll_d6(context.rng);
        if (std::int64_t{roll} + actor.finger < lock) {
            context.log.push(context.round, msg::UnlockFailed{lock, roll, actor.finger});
        } else {
            context.level.open_door(tx, ty);
            if (context.events) context.events->push_back(event::DoorOpened{tx, ty, true});
            context.log.push(context.round, msg::DoorUnlocked{lock, roll, actor.finger});
            train(actor, Stat::Finger, context.log, context.round);
        }
    }

    if (context.events) {
        context.events->push_back(
            event::Stepped{context.actor_slot, context.fighters.size(), actor.x, actor.y, dx, dy});
    }

    if (!struck && !blocks_step(tile.kind)) {
        actor.x = tx;
        actor.y = ty;
        train(actor, Stat::Leg, context.log, context.round);
    }
}

void fire_beams(Fighter& actor, TurnContext& context) {
    const Level& level = context.level;
    const std::int32_t x = actor.x;
    const std::int32_t y = actor.y;
    const std::int32_t left = beam_end(level, x, y, true, -1);
    const std::int32_t right = beam_end(level, x, y, true, 1);
    const std::int32_t middle = (left + right) / 2;
    // The vertical extent is measured in the middle column, while the beam
    // itself is drawn and strikes in the actor's own column.
    const std::int32_t top = beam_end(level, x + middle, y, false, -1);
    const std::int32_t bottom = beam_end(level, x + middle, y, false, 1);

    if (context.events) {
        context.events->push_back(event::BeamFired{context.actor_slot, left, right, top, bottom});
    }

    for (Fighter& other : context.fighters) {
        const bool in_column = other.x == x && y + top <= other.y && other.y <= y + bottom;
        const bool in_row = other.y == y && x + left <= other.x && other.x <= x + right;
        if (in_column || in_row) strike(other, actor, context);
    }
}

}  // namespace tolvane
