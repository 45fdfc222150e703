#include "world/dungeon.hpp"

#include <optional>
#include <vector>
#include <utility>

#include "world/enemy_ai.hpp"
#include "world/level_generation.hpp"
#include "base/fatal.hpp"
#include "world/numeric.hpp"
#include "world/rules.hpp"

namespace tolvane::world {
namespace {

std::pair<std::int32_t, std::int32_t> direction_of(ActionKind kind) {
    switch (kind) {
        case ActionKind::Up: return {0, -1};
        case ActionKind::Down: return {0, 1};
        case ActionKind::Left: return {-1, 0};
        case ActionKind::Right: return {1, 0};
        default: return {0, 0};
    }
}

// Every actor in `actors` that is still standing acts; returns whether one
// had fallen. kQuiet: the turn has the index and reports no events.
template <bool kQuiet>
bool enemy_phase(const std::vector<std::uint32_t>& actors, std::vector<Fighter>& fighters,
                 std::vector<Behaviour>& behaviours, TurnContext& context) {
    bool fallen = false;
    for (const std::uint32_t slot : actors) {
        Fighter& enemy = fighters[slot];
        if (enemy.health <= 0) {
            fallen = true;
            continue;
        }
        context.actor_slot = slot;
        act<kQuiet>(enemy, behaviours[slot], context);
    }
    return fallen;
}

// Leaves the current level for the next one. Out of line, as it is rare: the
// test whether to descend, made after every action, stays small.
[[gnu::noinline]] void climb_down(Dungeon& dungeon) {
    // Nobody is left standing on the level behind.
    dungeon.current_level().occupants.clear();
    dungeon.current_level().beam_stops.clear();
    dungeon.level_index += 1;
    dungeon.enter_level();
}

}  // namespace

Dungeon Dungeon::create(std::uint64_t seed) {
    Dungeon dungeon;
    dungeon.rng = Rng::from_seed(seed);
    dungeon.levels = generate_levels(dungeon.rng);
    dungeon.seed = seed;
    dungeon.level_index = 0;
    dungeon.round = 1;
    dungeon.just_arrived = false;
    dungeon.level_up_pending = false;
    dungeon.enter_level();
    return dungeon;
}

void Dungeon::enter_level() {
    std::optional<Fighter> kept;
    if (!fighters.empty()) kept = std::move(fighters.front());
    fighters.clear();
    behaviours.clear();
    just_arrived = true;
    level_up_pending = level_index != 0;

    const std::vector<FighterTemplate>& spawns = current_level().spawns;
    if (spawns.empty()) fatal("a level without a player start cannot be entered");
    fighters.reserve(spawns.size());
    behaviours.reserve(spawns.size());
    if (kept) {
        kept->x = spawns.front().x;
        kept->y = spawns.front().y;
        fighters.push_back(std::move(*kept));
        behaviours.push_back(Behaviour{BehaviourKind::Player});
    } else {
        from_template(fighters, spawns.front(), true);
        behaviours.push_back(spawns.front().behaviour);
    }
    for (std::size_t i = 1; i < spawns.size(); ++i) {
        from_template(fighters, spawns[i], false);
        behaviours.push_back(spawns[i].behaviour);
    }
    reindex();
}

void Dungeon::reindex() {
    current_level().occupants.build(fighters);
    current_level().build_beam_stops();
    actors.clear();
    for (std::size_t i = 0; i < fighters.size() && i < behaviours.size(); ++i) {
        const BehaviourKind kind = behaviours[i].kind;
        if (kind == BehaviourKind::Player || kind == BehaviourKind::Idle || fighters[i].health <= 0) continue;
        actors.push_back(static_cast<std::uint32_t>(i));
    }
}

void Dungeon::perform(PlayerAction action, TurnEvents* events) {
    if (action.is_movement()) {
        const auto [dx, dy] = direction_of(action.kind);
        if (fighters.empty()) fatal("the player was asked for, but the fighter list is empty");
        Level& level = current_level();
        if (!level.occupants.in_step_with(fighters) || behaviours.size() != fighters.size()) reindex();
        // Every fighter acts in its own slot; the rules read that slot as
        // holding the placeholder (see TurnContext).
        Occupancy* index = level.occupants.built_for(fighters.size()) ? &level.occupants : nullptr;
        TurnContext context{fighters, level, rng, log, round, events, 0, index};
        {
            Fighter& hero = fighters.front();
            step(hero, dx, dy, context);
            if (level.anything_to_pick_up(hero.x, hero.y)) {
                const std::uint32_t found = level.pick_up(hero.x, hero.y);
                hero.treasure = wrapping_add(hero.treasure, static_cast<std::int32_t>(found));
            }
        }
        // The player's behaviour, the idle and the incapacitated never act.
        // One that falls during this phase does not act later in it either.
        const bool fallen = index && !events ? enemy_phase<true>(actors, fighters, behaviours, context)
                                             : enemy_phase<false>(actors, fighters, behaviours, context);
        // The fallen leave the list once seen (those struck after their turn
        // are seen on the next round).
        if (fallen) std::erase_if(actors, [this](std::uint32_t slot) { return fighters[slot].health <= 0; });
        round += 1;
        just_arrived = false;
    } else if (level_up_pending) {
        apply_level_up(player(), action.stat);
        level_up_pending = false;
    }
    actions.push_back(action);
}

void Dungeon::descend() {
    const Fighter& hero = player();
    if (current_level().tile_at(hero.x, hero.y).kind != TileKind::Rope) return;
    // Only the last level lacks a rope; a rope there would lead nowhere.
    if (level_index + 1 >= levels.size()) return;
    climb_down(*this);
}

Fighter& Dungeon::player() {
    if (fighters.empty()) fatal("the player was asked for, but the fighter list is empty");
    return fighters.front();
}

const Fighter& Dungeon::player() const {
    if (fighters.empty()) fatal("the player was asked for, but the fighter list is empty");
    return fighters.front();
}

Level& Dungeon::current_level() {
    if (level_index >= levels.size()) fatal("the level index is past the last level");
    return levels[level_index];
}

const Level& Dungeon::current_level() const {
    if (level_index >= levels.size()) fatal("the level index is past the last level");
    return levels[level_index];
}

bool Dungeon::player_dead() const { return player().health <= 0; }

bool Dungeon::treasure_found() const { return current_level().treasure_found; }

std::int32_t Dungeon::player_treasure() const { return player().treasure; }

bool Dungeon::same_state(const Dungeon& other) const {
    if (seed != other.seed || actions != other.actions || !(rng == other.rng) || !(log == other.log) ||
        level_index != other.level_index || behaviours != other.behaviours || round != other.round ||
        just_arrived != other.just_arrived || level_up_pending != other.level_up_pending) {
        return false;
    }
    if (levels.size() != other.levels.size() || fighters.size() != other.fighters.size()) return false;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (!levels[i].same_state(other.levels[i])) return false;
    }
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        if (!fighters[i].same_state(other.fighters[i])) return false;
    }
    return true;
}

}  // namespace tolvane::world
