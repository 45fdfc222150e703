// The turn as the rules played it before the fighters' cells were indexed:
// every lookup scans the whole fighter list, and the acting fighter is moved
// out of its slot with the placeholder standing in. Kept as it was, as the
// reference the indexed rules are compared with.
#include "reference_turn.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/fatal.hpp"
#include "world/numeric.hpp"
#include "world/rules.hpp"

namespace tolvane::world::reference {
namespace reference_turn {

void scan_wander(Fighter& actor, TurnContext& context);
void scan_step(Fighter& actor, std::int32_t dx, std::int32_t dy, TurnContext& context);
void scan_fire_beams(Fighter& actor, TurnContext& context);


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


std::int32_t scan_roll_d6(Rng& rng) { return static_cast<std::int32_t>(rng.next_mod(6)) + 1; }

void scan_train(Fighter& fighter, Stat stat, GameLog& log, std::uint64_t round) {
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


void scan_strike(Fighter& target, const Fighter& attacker, TurnContext& context) {
    const std::int32_t roll = scan_roll_d6(context.rng);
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

void scan_step(Fighter& actor, std::int32_t dx, std::int32_t dy, TurnContext& context) {
    const std::int32_t tx = actor.x + dx;
    const std::int32_t ty = actor.y + dy;

    bool struck = false;
    for (Fighter& other : context.fighters) {
        if (other.x != tx || other.y != ty || other.health <= 0) continue;
        scan_strike(other, actor, context);
        other.retaliation = std::pair{-dx, -dy};
        scan_train(actor, Stat::Arm, context.log, context.round);
        struck = true;
    }

    const Tile tile = context.level.tile_at(tx, ty);
    if (tile.kind == TileKind::Door) {
        context.level.open_door(tx, ty);
        if (context.events) context.events->push_back(event::DoorOpened{tx, ty, false});
    } else if (tile.kind == TileKind::LockedDoor) {
        const std::int32_t lock = static_cast<std::int32_t>(tile.value);
        const std::int32_t roll = scan_roll_d6(context.rng);
        if (std::int64_t{roll} + actor.finger < lock) {
            context.log.push(context.round, msg::UnlockFailed{lock, roll, actor.finger});
        } else {
            context.level.open_door(tx, ty);
            if (context.events) context.events->push_back(event::DoorOpened{tx, ty, true});
            context.log.push(context.round, msg::DoorUnlocked{lock, roll, actor.finger});
            scan_train(actor, Stat::Finger, context.log, context.round);
        }
    }

    if (context.events) {
        context.events->push_back(
            event::Stepped{context.actor_slot, context.fighters.size(), actor.x, actor.y, dx, dy});
    }

    if (!struck && !blocks_step(tile.kind)) {
        actor.x = tx;
        actor.y = ty;
        scan_train(actor, Stat::Leg, context.log, context.round);
    }
}

void scan_fire_beams(Fighter& actor, TurnContext& context) {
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
        if (in_column || in_row) scan_strike(other, actor, context);
    }
}



std::int32_t sign(std::int32_t v) { return (v > 0) - (v < 0); }

bool open_for_beam_being(const Level& level, std::int32_t x, std::int32_t y) {
    return !blocks_step(level.tile_at(x, y).kind);
}

const Fighter& player_of(const TurnContext& context) {
    if (context.fighters.empty()) fatal("an enemy acted without a player in the fighter list");
    return context.fighters.front();
}

void retaliate(Fighter& actor, Behaviour& behaviour, TurnContext& context) {
    if (actor.retaliation) {
        // One round of winding up, then a blow toward where the attacker
        // stood, whether or not it is still there.
        if (!behaviour.waiting) {
            behaviour.waiting = true;
            return;
        }
        const auto [rx, ry] = *actor.retaliation;
        scan_step(actor, rx, ry, context);
        actor.retaliation.reset();
        behaviour.waiting = false;
        return;
    }
    const std::uint64_t k = std::uint64_t{context.rng.next_mod(20)} + 1;
    if (context.round % k == 0) scan_wander(actor, context);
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
            scan_step(actor, sign(dx), 0, context);
        } else {
            scan_step(actor, 0, sign(dy), context);
        }
    } else if ((context.round & 1) == 0 && distance > behaviour.sight) {
        scan_wander(actor, context);
    }
}

void beam(Fighter& actor, const Behaviour& behaviour, TurnContext& context) {
    if (checked_rem(context.round, behaviour.period) == 0) {
        scan_fire_beams(actor, context);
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
    const bool open_x = open_for_beam_being(level, actor.x + away_x, actor.y);
    const bool open_y = open_for_beam_being(level, actor.x, actor.y + away_y);
    if (std::abs(dx) < std::abs(dy)) {
        if (open_x) {
            scan_step(actor, away_x, 0, context);
        } else if (open_y) {
            scan_step(actor, 0, away_y, context);
        } else {
            scan_step(actor, 0, sign(dy), context);
        }
    } else {
        if (open_y) {
            scan_step(actor, 0, away_y, context);
        } else if (open_x) {
            scan_step(actor, away_x, 0, context);
        } else {
            scan_step(actor, sign(dx), 0, context);
        }
    }
}


void scan_act(Fighter& actor, Behaviour& behaviour, TurnContext& context) {
    switch (behaviour.kind) {
        case BehaviourKind::Retaliate: retaliate(actor, behaviour, context); break;
        case BehaviourKind::Wander: scan_wander(actor, context); break;
        case BehaviourKind::Hunt: hunt(actor, behaviour, context); break;
        case BehaviourKind::Beam: beam(actor, behaviour, context); break;
        case BehaviourKind::Idle:
        case BehaviourKind::Player:
        default: break;
    }
}

void scan_wander(Fighter& actor, TurnContext& context) {
    static constexpr std::int32_t kDirections[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    const std::uint32_t d = context.rng.next_u32() & 3;
    const std::int32_t dx = kDirections[d][0];
    const std::int32_t dy = kDirections[d][1];
    const std::int32_t tx = actor.x + dx;
    const std::int32_t ty = actor.y + dy;

    // The player (fighter 0) is not looked at: a wanderer that steps into the
    // player strikes it.
    const auto& fighters = context.fighters;
    for (std::size_t i = 1; i < fighters.size(); ++i) {
        if (fighters[i].x == tx && fighters[i].y == ty && fighters[i].health > 0) return;
    }
    const TileKind kind = context.level.tile_at(tx, ty).kind;
    if (kind != TileKind::Floor && kind != TileKind::Wall) return;
    if (d == 2 && context.level.tile_at(tx, ty + 1).kind == TileKind::Wall) return;
    scan_step(actor, dx, dy, context);
}


std::pair<std::int32_t, std::int32_t> direction_of(ActionKind kind) {
    switch (kind) {
        case ActionKind::Up: return {0, -1};
        case ActionKind::Down: return {0, 1};
        case ActionKind::Left: return {-1, 0};
        case ActionKind::Right: return {1, 0};
        default: return {0, 0};
    }
}

class TakenOut {
public:
    TakenOut(std::vector<Fighter>& fighters, std::size_t slot, const Fighter& placeholder)
        : fighters_(fighters), slot_(slot), fighter_(std::move(fighters[slot])) {
        fighters_[slot_] = placeholder;
    }
    ~TakenOut() { fighters_[slot_] = std::move(fighter_); }
    TakenOut(const TakenOut&) = delete;
    TakenOut& operator=(const TakenOut&) = delete;
    Fighter& fighter() { return fighter_; }

private:
    std::vector<Fighter>& fighters_;
    std::size_t slot_;
    Fighter fighter_;
};

const Fighter& placeholder() {
    static const Fighter dummy = dummy_fighter();
    return dummy;
}

void perform(Dungeon& d, PlayerAction action, TurnEvents* events) {
    if (action.is_movement()) {
        const auto [dx, dy] = direction_of(action.kind);
        Level& level = d.current_level();
        TurnContext context{d.fighters, level, d.rng, d.log, d.round, events, 0};
        {
            TakenOut player(d.fighters, 0, placeholder());
            Fighter& actor = player.fighter();
            scan_step(actor, dx, dy, context);
            const std::uint32_t found = level.pick_up(actor.x, actor.y);
            actor.treasure = wrapping_add(actor.treasure, static_cast<std::int32_t>(found));
        }
        const std::size_t count = d.fighters.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (d.behaviours[i].kind == BehaviourKind::Player || d.fighters[i].health <= 0) continue;
            Behaviour behaviour = d.behaviours[i];
            context.actor_slot = i;
            {
                TakenOut enemy(d.fighters, i, placeholder());
                scan_act(enemy.fighter(), behaviour, context);
            }
            d.behaviours[i] = behaviour;
        }
        d.round += 1;
        d.just_arrived = false;
    } else if (d.level_up_pending) {
        apply_level_up(d.player(), action.stat);
        d.level_up_pending = false;
    }
    d.actions.push_back(action);
}

}  // namespace reference_turn

void apply(Dungeon& dungeon, PlayerAction action, TurnEvents* events) {
    reference_turn::perform(dungeon, action, events);
    dungeon.descend();
}

}  // namespace tolvane::world::reference
