#pragma once
// Real run records for the leaderboard tests, played in-process by a simple
// bot: it walks the shortest path to the rope (on the last level, to the great
// treasure), fighting whatever stands in the way and choosing Leg on level-up,
// until the run ends or the action budget is spent.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane::testing {

struct PlayedRun {
    std::vector<std::uint8_t> bytes;  // the record, as the game would submit it
    world::Dungeon dungeon;                  // the run as it stands after its last action
};

inline world::PlayerAction next_step_toward_goal(const world::Dungeon& dungeon) {
    const world::Level& level = dungeon.current_level();
    const world::Fighter& player = dungeon.player();
    const world::TileKind goal_kind = dungeon.level_index + 1 == dungeon.levels.size() ? world::TileKind::Hoard : world::TileKind::Rope;
    std::vector<int> previous(world::kLevelCells, -1);
    const int start = static_cast<int>(world::Level::index(player.x, player.y));
    previous[start] = start;
    std::deque<int> queue{start};
    int goal = -1;
    while (!queue.empty() && goal < 0) {
        const int cell = queue.front();
        queue.pop_front();
        const int x = cell % world::kLevelWidth, y = cell / world::kLevelWidth;
        if (level.tile_at(x, y).kind == goal_kind) goal = cell;
        const int dx[4] = {0, 0, -1, 1}, dy[4] = {-1, 1, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const int nx = x + dx[k], ny = y + dy[k];
            if (!world::Level::inside(nx, ny)) continue;
            const world::TileKind kind = level.tile_at(nx, ny).kind;
            if (kind == world::TileKind::Rock || kind == world::TileKind::Wall) continue;
            const int next = static_cast<int>(world::Level::index(nx, ny));
            if (previous[next] != -1) continue;
            previous[next] = cell;
            queue.push_back(next);
        }
    }
    if (goal < 0) return world::PlayerAction::up();
    int cell = goal;
    while (previous[cell] != start) cell = previous[cell];
    const int nx = cell % world::kLevelWidth, ny = cell / world::kLevelWidth;
    return nx > player.x ? world::PlayerAction::right()
           : nx < player.x ? world::PlayerAction::left()
           : ny > player.y ? world::PlayerAction::down()
                           : world::PlayerAction::up();
}

// Plays `seed` for at most `max_actions` actions, stopping when the run ends.
inline PlayedRun play_run(std::uint64_t seed, std::size_t max_actions) {
    world::Dungeon dungeon = world::Dungeon::create(seed);
    while (dungeon.actions.size() < max_actions && !dungeon.player_dead() && !dungeon.treasure_found()) {
        const world::PlayerAction action =
            dungeon.level_up_pending ? world::PlayerAction::level_up(world::Stat::Leg) : next_step_toward_goal(dungeon);
        world::apply(dungeon, action);
    }
    return {world::to_save_bytes(dungeon), std::move(dungeon)};
}

// The first run from `first_seed` on that ends in death (alive == false) or
// with the great treasure taken by a living player (alive == true).
inline std::optional<PlayedRun> find_ended_run(std::uint64_t first_seed, bool alive, int seeds = 200) {
    for (std::uint64_t seed = first_seed; seed < first_seed + seeds; ++seed) {
        PlayedRun run = play_run(seed, 5000);
        if (alive ? run.dungeon.treasure_found() && !run.dungeon.player_dead() : run.dungeon.player_dead())
            return run;
    }
    return std::nullopt;
}

}  // namespace tolvane::testing
