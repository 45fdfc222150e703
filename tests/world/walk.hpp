#pragma once
// A test player's sense of direction: the first step of a shortest walk.
#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "world/dungeon.hpp"
#include "world/player_actions.hpp"

namespace tolvane::testing {

// The first step of a shortest walk from the player to the nearest cell of
// kind `goal` (not the player's own), along cells a fighter can pass; doors
// count as passable (the first step opens them), locked ones do not. Nothing
// when no such cell can be reached.
inline std::optional<world::PlayerAction> step_toward(const world::Dungeon& dungeon, world::TileKind goal) {
    using world::Level;
    using world::TileKind;
    const Level& level = dungeon.current_level();
    const world::Fighter& player = dungeon.player();
    constexpr std::array<std::array<int, 2>, 4> kDirs = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    std::vector<int> via(world::kLevelCells, -1);  // the first step's direction, 4 at the start
    std::deque<std::array<int, 2>> queue;
    via[Level::index(player.x, player.y)] = 4;
    queue.push_back({player.x, player.y});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int first = via[Level::index(x, y)];
        if (first != 4 && level.tile_at(x, y).kind == goal)
            return world::PlayerAction{static_cast<world::ActionKind>(first)};
        for (int d = 0; d < 4; ++d) {
            const int nx = x + kDirs[d][0], ny = y + kDirs[d][1];
            if (!Level::inside(nx, ny) || via[Level::index(nx, ny)] != -1) continue;
            const TileKind kind = level.tile_at(nx, ny).kind;
            if (kind == TileKind::Rock || kind == TileKind::Wall || kind == TileKind::LockedDoor) continue;
            via[Level::index(nx, ny)] = first == 4 ? d : first;
            queue.push_back({nx, ny});
        }
    }
    return std::nullopt;
}

}  // namespace tolvane::testing
