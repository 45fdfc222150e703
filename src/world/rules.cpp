#include "world/rules.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "world/numeric.hpp"

namespace tolvane::world {
namespace {

// The placeholder is the only fighter with all five numbers at 1.
bool is_placeholder(const Fighter& f) {
    return f.max_health == 1 && f.health == 1 && f.arm == 1 && f.leg == 1 && f.finger == 1 && f.treasure == 0 &&
           !f.hovers;
}

const Fighter& placeholder() {
    static const Fighter dummy = dummy_fighter();
    return dummy;
}

// Whether the actor stands in its own slot, as in the dungeon's turn (always
// so with an index), rather than being passed from outside the list.
bool actor_in_list(const Fighter& actor, const TurnContext& context) {
    return context.occupants ||
           (context.actor_slot < context.fighters.size() && &context.fighters[context.actor_slot] == &actor);
}

// Calls visit(fighter, slot, stand_in) for every living fighter the list
// shows on (x, y), in list order. The actor's slot shows the placeholder,
// which stands on (0, 0) with 1 health: visit then gets a fresh copy of it
// (stand_in true), as whatever befalls the placeholder is thrown away with it.
template <typename Visit>
void each_living_on(const Fighter& actor, std::int32_t x, std::int32_t y, TurnContext& context, Visit&& visit) {
    std::vector<Fighter>& fighters = context.fighters;
    const std::size_t actor_slot = context.actor_slot;
    const bool in_list = actor_in_list(actor, context);
    const auto real = [&](std::size_t slot) {
        Fighter& other = fighters[slot];
        if (other.x == x && other.y == y && other.health > 0) visit(other, slot, false);
    };
    const auto stand_in = [&] {
        Fighter dummy = placeholder();
        visit(dummy, actor_slot, true);
    };
    const bool placeholder_here = in_list && x == 0 && y == 0;
    const Occupancy* index = context.occupants;
    if (!index) {
        for (std::size_t slot = 0; slot < fighters.size(); ++slot) {
            if (!in_list || slot != actor_slot) {
                real(slot);
            } else if (placeholder_here) {
                stand_in();
            }
        }
        return;
    }
    const std::uint32_t living = index->living_at(x, y);
    if (living != Occupancy::kSeveral && !placeholder_here) {
        if (living != Occupancy::kNobody && living != actor_slot) real(living);
        return;
    }
    // Only the living are visited: a corpse's visit would do nothing.
    bool pending = placeholder_here;
    index->for_each_living_on(x, y, [&](std::size_t slot) {
        if (pending && slot > actor_slot) {
            pending = false;
            stand_in();
        }
        if (slot != actor_slot) real(slot);
    });
    if (pending) stand_in();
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

void train_trainee(Fighter& fighter, Stat stat, GameLog& log, std::uint64_t round) {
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
        log.push_made(round, [&] { return msg::StatTrained{stat, fighter.name}; });
    }
}

void apply_level_up(Fighter& fighter, Stat stat) {
    std::int32_t& value = stat_of(fighter, stat);
    value = wrapping_add(value, 2);
}

namespace {

// A blow at the fighter in `slot` of the list, or at the placeholder's copy
// (no slot).
void strike_at(Fighter& target, std::optional<std::size_t> slot, const Fighter& attacker, TurnContext& context) {
    const std::int32_t roll = roll_d6(context.rng);
    const std::int64_t need = std::int64_t{target.leg} - attacker.arm;
    const bool was_alive = target.health > 0;
    std::int32_t damage = 0;
    if (roll < need) {
        context.log.push_made(context.round, [&] {
            return msg::Miss{roll, attacker.arm, target.leg, attacker.name, target.name};
        });
    } else {
        damage = static_cast<std::int32_t>(std::min<std::int64_t>((roll - need) / 6 + 1, INT32_MAX));
        target.health = std::max(target.health - std::min(damage, target.health), 0);
        context.log.push_made(context.round, [&] {
            return msg::Hit{damage, roll, attacker.arm, target.leg, attacker.name, target.name};
        });
        if (target.health == 0) {
            context.log.push_made(context.round, [&] { return msg::Incapacitated{target.name}; });
            if (target.treasure > 0) {
                context.level.drop_loot(target.x, target.y, static_cast<std::uint32_t>(target.treasure));
            }
        }
    }
    if (slot && was_alive && target.health <= 0 && context.occupants) {
        context.occupants->died(*slot);
    }
    // A fighter that looks like the placeholder is treated as one.
    if (context.events && slot && !is_placeholder(target)) {
        context.events->push_back(event::Struck{*slot, damage, damage > 0});
        if (damage > 0 && target.health == 0) context.events->push_back(event::Died{*slot});
    }
}

}  // namespace

void strike(Fighter& target, const Fighter& attacker, TurnContext& context) {
    std::optional<std::size_t> slot;
    const std::vector<Fighter>& fighters = context.fighters;
    const std::less<const Fighter*> before;
    if (!fighters.empty() && !before(&target, fighters.data()) && before(&target, fighters.data() + fighters.size())) {
        slot = static_cast<std::size_t>(&target - fighters.data());
    }
    strike_at(target, slot, attacker, context);
}

bool living_enemy_on(const Fighter& actor, std::int32_t x, std::int32_t y, TurnContext& context) {
    bool found = false;
    each_living_on(actor, x, y, context, [&](const Fighter&, std::size_t slot, bool) {
        if (slot != 0) found = true;
    });
    return found;
}

void step_contested(Fighter& actor, std::int32_t dx, std::int32_t dy, TurnContext& context) {
    const std::int32_t tx = actor.x + dx;
    const std::int32_t ty = actor.y + dy;

    bool struck = false;
    each_living_on(actor, tx, ty, context, [&](Fighter& other, std::size_t slot, bool stand_in) {
        strike_at(other, stand_in ? std::nullopt : std::optional<std::size_t>(slot), actor, context);
        other.retaliation = std::pair{-dx, -dy};
        train(actor, Stat::Arm, context.log, context.round);
        struck = true;
    });

    const Tile tile = context.level.tile_at(tx, ty);
    if (tile.kind == TileKind::Door) {
        context.level.open_door(tx, ty);
        if (context.events) context.events->push_back(event::DoorOpened{tx, ty, false});
    } else if (tile.kind == TileKind::LockedDoor) {
        const std::int32_t lock = static_cast<std::int32_t>(tile.value);
        const std::int32_t roll = roll_d6(context.rng);
        if (std::int64_t{roll} + actor.finger < lock) {
            context.log.push_made(context.round, [&] { return msg::UnlockFailed{lock, roll, actor.finger}; });
        } else {
            context.level.open_door(tx, ty);
            if (context.events) context.events->push_back(event::DoorOpened{tx, ty, true});
            context.log.push_made(context.round, [&] { return msg::DoorUnlocked{lock, roll, actor.finger}; });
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
        if (context.occupants) context.occupants->moved(context.actor_slot, tx, ty);
        train(actor, Stat::Leg, context.log, context.round);
    }
}

namespace {

// A beam's cross: the actor's cell and the offsets of its ends.
struct Cross {
    std::int32_t x, y, left, right, top, bottom;
    bool contains(std::int32_t fx, std::int32_t fy) const {
        return (fx == x && y + top <= fy && fy <= y + bottom) || (fy == y && x + left <= fx && fx <= x + right);
    }
};

// Strikes every fighter in the cross, corpses included, in list order (the
// order of the dice), finding them through the index: the slots on the
// cells of the cross are gathered, each cell once, and sorted. The actor's
// slot shows the placeholder, which stands on (0, 0).
void strike_cross(Fighter& actor, TurnContext& context, const Occupancy& index, const Cross& cross) {
    std::vector<Fighter>& fighters = context.fighters;
    const std::size_t actor_slot = context.actor_slot;
    // Every slot is gathered at most once (a fighter stands on one cell, and
    // the actor's slot only as the placeholder), so room for the whole list
    // lets the gathering write without checking: on the stack for a list of
    // the usual length, kept from beam to beam for a longer one.
    constexpr std::size_t kOnStack = 64;
    std::size_t on_stack[kOnStack];
    std::size_t* first = on_stack;
    if (fighters.size() > kOnStack) {
        thread_local std::vector<std::size_t> gathered;
        if (gathered.size() < fighters.size()) gathered.resize(fighters.size());
        first = gathered.data();
    }
    std::size_t* last = first;
    const auto gather = [&](std::size_t slot) {
        if (slot != actor_slot) *last++ = slot;
    };
    const std::int32_t x = cross.x;
    const std::int32_t y = cross.y;
    index.for_each_in_row(y, x + cross.left, x + cross.right, gather);
    index.for_each_in_column(x, y + cross.top, y - 1, gather);
    index.for_each_in_column(x, y + 1, y + cross.bottom, gather);
    // The cells of the cross off the map (a line that runs off it, or an
    // actor standing there) share one bucket of the index.
    if (!Level::inside(x + cross.left, y) || !Level::inside(x + cross.right, y) || !Level::inside(x, y + cross.top) ||
        !Level::inside(x, y + cross.bottom)) {
        index.for_each_off_map([&](std::size_t slot) {
            if (slot != actor_slot && cross.contains(fighters[slot].x, fighters[slot].y)) *last++ = slot;
        });
    }
    if (cross.contains(0, 0)) *last++ = actor_slot;
    // Usually a handful: sorted by insertion.
    const std::span<std::size_t> slots(first, last);
    if (slots.size() <= 16) {
        for (std::size_t i = 1; i < slots.size(); ++i) {
            const std::size_t slot = slots[i];
            std::size_t j = i;
            for (; j > 0 && slots[j - 1] > slot; --j) slots[j] = slots[j - 1];
            slots[j] = slot;
        }
    } else {
        std::sort(slots.begin(), slots.end());
    }
    for (const std::size_t slot : slots) {
        if (slot == actor_slot) {
            Fighter dummy = placeholder();
            strike_at(dummy, std::nullopt, actor, context);
        } else {
            strike_at(fighters[slot], slot, actor, context);
        }
    }
}

}  // namespace

void fire_beams(Fighter& actor, TurnContext& context) {
    const Level& level = context.level;
    const std::int32_t x = actor.x;
    const std::int32_t y = actor.y;
    // In the dungeon's turn the level's beam stops tell the ends at once.
    const BeamStops* stops = context.occupants && level.beam_stops.built() ? &level.beam_stops : nullptr;
    const std::int32_t left = stops ? stops->row_end(x, y, -1) : beam_end(level, x, y, true, -1);
    const std::int32_t right = stops ? stops->row_end(x, y, 1) : beam_end(level, x, y, true, 1);
    const std::int32_t middle = (left + right) / 2;
    // The vertical extent is measured in the middle column, while the beam
    // itself is drawn and strikes in the actor's own column.
    const std::int32_t top = stops ? stops->column_end(x + middle, y, -1) : beam_end(level, x + middle, y, false, -1);
    const std::int32_t bottom = stops ? stops->column_end(x + middle, y, 1) : beam_end(level, x + middle, y, false, 1);

    if (context.events) {
        context.events->push_back(event::BeamFired{context.actor_slot, left, right, top, bottom});
    }

    const Cross cross{x, y, left, right, top, bottom};
    if (context.occupants) {
        strike_cross(actor, context, *context.occupants, cross);
        return;
    }
    // Without an index, the list is scanned: every fighter in the cross is
    // struck, corpses included, in list order (the order of the dice).
    std::vector<Fighter>& fighters = context.fighters;
    const std::size_t actor_slot = context.actor_slot;
    const bool in_list = actor_in_list(actor, context);
    for (std::size_t slot = 0; slot < fighters.size(); ++slot) {
        if (in_list && slot == actor_slot) {
            Fighter dummy = placeholder();
            if (cross.contains(dummy.x, dummy.y)) strike_at(dummy, std::nullopt, actor, context);
        } else if (cross.contains(fighters[slot].x, fighters[slot].y)) {
            strike_at(fighters[slot], slot, actor, context);
        }
    }
}

}  // namespace tolvane::world
