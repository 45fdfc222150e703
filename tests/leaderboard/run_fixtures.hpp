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
    Dungeon dungeon;                  // the run as it stands after its last action
};

inline PlayerAction next_step_toward_goal(const Dungeon& dungeon) {
    const Level& level = dungeon.current_level();
    const Fighter& player = dungeon.player();
    const TileKind goal_kind = dungeon.level_index + 1 == dungeon.levels.size() ? TileKind::Hoard : TileKind::Rope;
    std::vector<int> previous(kLevelCells, -1);
    const int start = static_cast<int>(Level::index(player.x, player.y));
    previous[start] = start;
    std::deque<int> queue{start};
    int goal = -1;
    while (!queue.empty() && goal < 0) {
        const int cell = queue.front();
        queue.pop_front();
        const int x = cell % kLevelWidth, y = cell / kLevelWidth;
        if (level.tile_at(x, y).kind == goal_kind) goal = cell;
        const int dx[4] = {0, 0, -1, 1}, dy[4] = {-1, 1, 0, 0};
        for (int k = 0; k < 4; ++k) {
            const int nx = x + dx[k], ny = y + dy[k];
            if (!Level::inside(nx, ny)) continue;
            const TileKind kind = level.tile_at(nx, ny).kind;
            if (kind == TileKind::Rock || kind == TileKind::Wall) continue;
            const int next = static_cast<int>(Level::index(nx, ny));
            if (previous[next] != -1) continue;
            previous[next] = cell;
            queue.push_back(next);
        }
    }
    if (goal < 0) return PlayerAction::up();
    int cell = goal;
    while (previous[cell] != start) cell = previous[cell];
    const int nx = cell % kLevelWidth, ny = cell / kLevelWidth;
    return nx > player.x ? PlayerAction::right()
           : nx < player.x ? PlayerAction::left()
           : ny > player.y ? PlayerAction::down()
                           : PlayerAction::up();
}

// Plays `seed` for at most `max_actions` actions, stopping when the run ends.
inline PlayedRun play_run(std::uint64_t seed, std::size_t max_actions) {
    Dungeon dungeon = Dungeon::create(seed);
    while (dungeon.actions.size() < max_actions && !dungeon.player_dead() && !dungeon.treasure_found()) {
        const PlayerAction action =
            dungeon.level_up_pending ? PlayerAction::level_up(Stat::Leg) : next_step_toward_goal(dungeon);
        apply(dungeon, action);
    }
    return {to_save_bytes(dungeon), std::move(dungeon)};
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
