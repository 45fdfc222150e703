/*
 * Finds a walk with the fewest moves between two cells and translates single steps into player
 * actions. plan_travel marks the cells of living fighters, spreads out from the start in order of
 * move count while noting parents, then follows those parents back from the goal. The path omits
 * the start and ends with the goal, so action_towards needs the walker's own cell as the origin of
 * the first step.
 */
#include "world/travel_path.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace tolvane::world {
namespace {

struct Direction {
    std::int32_t dx;
    std::int32_t dy;
    PlayerAction action;
};

// In tag order: this is the tie order of equally short walks.
constexpr std::array<Direction, 4> kDirections{{
    {0, -1, PlayerAction::up()},
    {0, 1, PlayerAction::down()},
    {-1, 0, PlayerAction::left()},
    {1, 0, PlayerAction::right()},
}};

constexpr std::int32_t kUnreached = std::numeric_limits<std::int32_t>::max();

}  // namespace

bool travel_can_enter(TileKind kind, bool is_goal) {
    switch (kind) {
        case TileKind::Floor:
        case TileKind::OpenDoor:
        case TileKind::Door:
        case TileKind::Hoard:
            return true;
        // A rope may end a walk but never lies in the middle of one.
        case TileKind::Rope:
            return is_goal;
        default:
            return false;  // rock, walls and locked doors
    }
}

std::optional<std::vector<Cell>> plan_travel(const Level& level, const std::vector<Fighter>& fighters, Cell from,
                                             Cell to) {
    // No value means no walk exists; an empty path means the walker is already there.
    if (!Level::inside(from.x, from.y) || !Level::inside(to.x, to.y)) return std::nullopt;
    if (from == to) return std::vector<Cell>{};

    std::vector<bool> occupied(kLevelCells, false);
    for (const Fighter& fighter : fighters) {
        if (fighter.health <= 0 || !Level::inside(fighter.x, fighter.y)) continue;
        if (fighter.x == from.x && fighter.y == from.y) continue;  // the walker itself
        occupied[Level::index(fighter.x, fighter.y)] = true;
    }

    // Moves cost 1 or 2, so cells are settled bucket by bucket in order of
    // their move count (first in, first out within a bucket); a cell keeps
    // the first parent that reached it with its final count.
    std::vector<std::int32_t> moves(kLevelCells, kUnreached);
    std::vector<std::size_t> parent(kLevelCells, kLevelCells);
    std::vector<std::vector<Cell>> buckets(1, std::vector<Cell>{from});
    moves[Level::index(from.x, from.y)] = 0;

    const std::size_t goal = Level::index(to.x, to.y);
    for (std::size_t count = 0; count < buckets.size(); ++count) {
        // Index access: pushing into a later bucket may reallocate the list.
        for (std::size_t i = 0; i < buckets[count].size(); ++i) {
            const Cell cell = buckets[count][i];
            const std::size_t here = Level::index(cell.x, cell.y);
            if (moves[here] != static_cast<std::int32_t>(count)) continue;  // reached sooner meanwhile
            if (here == goal) break;
            for (const Direction& d : kDirections) {
                const Cell next{cell.x + d.dx, cell.y + d.dy};
                if (!Level::inside(next.x, next.y)) continue;
                const std::size_t there = Level::index(next.x, next.y);
                const TileKind kind = level.tiles[there].kind;
                // The goal gets no exemption from occupancy, so a living fighter standing on it
                // leaves it unreached.
                if (!travel_can_enter(kind, there == goal) || occupied[there]) continue;
                const std::int32_t cost =
                    static_cast<std::int32_t>(count) + (kind == TileKind::Door ? kClosedDoorMoves : 1);
                // Strict comparison settles ties: on open floor from (5,5) to (6,6), (5,6) is
                // expanded before (6,5) and stays the parent, giving down, then right.
                if (cost >= moves[there]) continue;
                moves[there] = cost;
                parent[there] = here;
                // A door met at count 3 costs 5, so four buckets grow to six; bucket 4 may stay
                // empty and is simply passed over.
                if (buckets.size() <= static_cast<std::size_t>(cost)) buckets.resize(static_cast<std::size_t>(cost) + 1);
                buckets[static_cast<std::size_t>(cost)].push_back(next);
            }
        }
        // The break above leaves only the inner loop; this one ends the search once the goal's
        // count is final.
        if (moves[goal] <= static_cast<std::int32_t>(count)) break;
    }
    if (moves[goal] == kUnreached) return std::nullopt;

    std::vector<Cell> path;
    const std::size_t start = Level::index(from.x, from.y);
    for (std::size_t at = goal; at != start; at = parent[at]) {
        // Reverses Level::index: with a width of 128, 261 becomes (5,2).
        path.push_back(Cell{static_cast<std::int32_t>(at % kLevelWidth), static_cast<std::int32_t>(at / kLevelWidth)});
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Equal, diagonal or more distant cells match no direction and yield no action.
std::optional<PlayerAction> action_towards(Cell from, Cell to) {
    for (const Direction& d : kDirections) {
        if (from.x + d.dx == to.x && from.y + d.dy == to.y) return d.action;
    }
    return std::nullopt;
}

}  // namespace tolvane::world
