#pragma once
// The whole state of one run. It changes only through perform and descend, so
// a seed and a list of actions rebuild it exactly. It holds nothing about
// how the run is shown. Copies are deep.
#include <cstdint>
#include <vector>

#include "world/fighter.hpp"
#include "world/game_log.hpp"
#include "world/level.hpp"
#include "world/rng.hpp"
#include "world/turn_events.hpp"

namespace tolvane::world {

enum class ActionKind : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3, LevelUp = 4 };

struct PlayerAction {
    ActionKind kind = ActionKind::Up;
    Stat stat = Stat::Arm;  // read only for LevelUp

    static constexpr PlayerAction up() { return {ActionKind::Up}; }
    static constexpr PlayerAction down() { return {ActionKind::Down}; }
    static constexpr PlayerAction left() { return {ActionKind::Left}; }
    static constexpr PlayerAction right() { return {ActionKind::Right}; }
    static constexpr PlayerAction level_up(Stat stat) { return {ActionKind::LevelUp, stat}; }
    bool is_movement() const { return kind != ActionKind::LevelUp; }

    friend bool operator==(const PlayerAction& a, const PlayerAction& b) {
        return a.kind == b.kind && (a.kind != ActionKind::LevelUp || a.stat == b.stat);
    }
};

struct Dungeon {
    std::uint64_t seed = 0;
    std::vector<PlayerAction> actions;
    Rng rng;
    GameLog log;
    std::vector<Level> levels;
    std::uint64_t level_index = 0;
    std::vector<Fighter> fighters;
    std::vector<Behaviour> behaviours;
    std::uint64_t round = 1;
    bool just_arrived = false;
    bool level_up_pending = false;
    // The slots of the fighters that act in the enemy phase (living, with a
    // behaviour that does something), in list order. Kept with the level's
    // index of who stands where; both follow from `fighters` and `behaviours`
    // and are not part of the state.
    std::vector<std::uint32_t> actors;

    static Dungeon create(std::uint64_t seed);

    // Records the action and plays its turn; the turn's events are appended
    // to `events` when given (a replay gives none).
    void perform(PlayerAction action, TurnEvents* events = nullptr);
    // Climbs down the rope when the player stands on one (the last level has
    // none). Live play calls it once the step onto the rope has been shown;
    // a replay at once after every action (see player_actions.hpp).
    void descend();
    void enter_level();
    // Rebuilds the current level's index of who stands where and the list of
    // actors from the fighter list, and where beams stop from its tiles. Code
    // that adds, moves or kills fighters, or turns a cell into a wall or a
    // door or back, by hand calls it before the next action; perform notices
    // on its own a changed list length and a moved or killed player.
    void reindex();

    Fighter& player();
    const Fighter& player() const;
    Level& current_level();
    const Level& current_level() const;
    bool player_dead() const;
    bool treasure_found() const;
    std::int32_t player_treasure() const;

    // Equal in everything the rules read and write, the log and the generator
    // included.
    bool same_state(const Dungeon& other) const;
};

}  // namespace tolvane::world
