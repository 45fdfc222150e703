#pragma once
// The shortest walk of the player from one cell to another, as the travel by
// mouse follows it. It only goes where a step walks or opens a plain door:
// never into a fight or a lock attempt, and never over the rope on the way
// (the rope takes the player down the moment the step ends).
#include <cstdint>
#include <optional>
#include <vector>

#include "world/dungeon.hpp"
#include "world/fighter.hpp"
#include "world/level.hpp"

namespace tolvane::world {

struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Whether a step onto this kind of cell can be planned: floor, open doors,
// closed doors (a bump opens them), the great treasure, and the rope only as
// the end of the walk.
bool travel_can_enter(TileKind kind, bool is_goal);

// The moves a closed door costs: the bump that opens it, then the step in.
constexpr std::int32_t kClosedDoorMoves = 2;

// The cells the walk passes, in order, from the first cell after `from` to
// `to` itself; empty when `from` is `to`; nothing when `to` cannot be reached.
// A cell holding a living fighter other than the walker is never entered (the
// step would be a strike). Among walks of the fewest moves (a closed door
// counting as two) the one found first wins, with the neighbours of a cell
// tried in the order of the actions' tags: up, down, left, right.
std::optional<std::vector<Cell>> plan_travel(const Level& level, const std::vector<Fighter>& fighters, Cell from,
                                             Cell to);

// The movement action that goes from `from` to the neighbouring cell `to`;
// nothing when the cells are not side by side.
std::optional<PlayerAction> action_towards(Cell from, Cell to);

}  // namespace tolvane::world
