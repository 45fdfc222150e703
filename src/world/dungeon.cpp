#include "world/dungeon.hpp"

#include <optional>
#include <utility>

#include "world/enemy_ai.hpp"
#include "world/level_generation.hpp"
#include "world/numeric.hpp"
#include "world/rules.hpp"

namespace tolvane {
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

// Moves a fighter out of its slot and leaves the placeholder there, so the
// rules see the list with the actor's slot marked and nothing in the list
// refers to the actor while it acts. Moving keeps names on the heap where
// they are.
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
}

void Dungeon::perform(PlayerAction action, TurnEvents* events) {
    if (action.is_movement()) {
        const auto [dx, dy] = direction_of(action.kind);
        Level& level = current_level();
        TurnContext context{fighters, level, rng, log, round, events, 0};
        if (fighters.empty()) fatal("the player was asked for, but the fighter list is empty");
        {
            TakenOut player(fighters, 0, placeholder());
            Fighter& actor = player.fighter();
            step(actor, dx, dy, context);
            const std::uint32_t found = level.pick_up(actor.x, actor.y);
            actor.treasure = wrapping_add(actor.treasure, static_cast<std::int32_t>(found));
        }
        // Fighters are only ever added when a level is entered, so the count
        // is fixed for the whole enemy phase.
        const std::size_t count = fighters.size();
        for (std::size_t i = 0; i < count; ++i) {
            // The player's behaviour and the incapacitated never act; leaving
            // them in their slots is indistinguishable from taking them out.
            if (behaviours[i].kind == BehaviourKind::Player || fighters[i].health <= 0) continue;
            Behaviour behaviour = behaviours[i];
            context.actor_slot = i;
            {
                TakenOut enemy(fighters, i, placeholder());
                act(enemy.fighter(), behaviour, context);
            }
            behaviours[i] = behaviour;
        }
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
    level_index += 1;
    enter_level();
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

}  // namespace tolvane
