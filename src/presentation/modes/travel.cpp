/*
 * Walks the player along a planned path by handing out one move at a time. Starting checks that
 * the goal is visible and reachable, then stores the path with the level and health it was planned
 * under. On each request for a move, the dungeon as it now stands is compared with those stored
 * values and with the cell the last move should have led to. Any mismatch ends the travel and
 * records a reason; otherwise the next move is returned and the expectations are updated.
 */
#include "presentation/modes/travel.hpp"
#include "presentation/paint/palette.hpp"

#include <cstdlib>

#include "presentation/paint/screen_paint.hpp"
#include "view/cell_geometry.hpp"
#include "view/fog.hpp"

namespace tolvane::presentation {
namespace {


bool player_sees(const Dungeon& dungeon, LevelScene& scene, ViewWindow window, Cell cell) {
    return cell_shown(dungeon.current_level(), scene, window, cell.x, cell.y, level_is_dark(dungeon.level_index),
                      level_is_deep(dungeon.level_index));
}

// The loop starts at 1, relying on the player being the first fighter in the list. In a place that
// belongs to no room, only the neighbouring cells count, diagonals included.
bool enemy_about(const Dungeon& dungeon) {
    const Fighter& player = dungeon.player();
    const Room* room = dungeon.current_level().room_at(player.x, player.y);
    for (std::size_t i = 1; i < dungeon.fighters.size(); ++i) {
        const Fighter& enemy = dungeon.fighters[i];
        if (enemy.health <= 0) continue;
        if (room != nullptr && room->contains(enemy.x, enemy.y)) return true;
        if (std::abs(enemy.x - player.x) <= 1 && std::abs(enemy.y - player.y) <= 1) return true;
    }
    return false;
}

}  // namespace

bool Travel::start(const Dungeon& dungeon, LevelScene& scene, ViewWindow window, Cell goal) {
    // Clears the old plan before any check, so a refused goal also ends the travel that was under
    // way.
    stop();
    if (!player_sees(dungeon, scene, window, goal)) {
        halt_ = TravelHalt::NotSeen;
        return false;
    }
    const Fighter& player = dungeon.player();
    if (goal == Cell{player.x, player.y}) {
        halt_ = TravelHalt::AlreadyThere;
        return false;
    }
    auto planned = plan_travel(dungeon.current_level(), dungeon.fighters, Cell{player.x, player.y}, goal);
    if (!planned || planned->empty()) {
        halt_ = TravelHalt::NoWay;
        return false;
    }
    path_ = std::move(*planned);
    active_ = true;
    level_index_ = dungeon.level_index;
    health_ = player.health;
    return true;
}

void Travel::stop() {
    active_ = false;
    halt_ = TravelHalt::None;
    path_.clear();
    expected_.reset();
}

// The order decides which reason is reported. Death is tested before lost health, so a fatal blow
// reads as RunOver, and arrival is tested before enemies, so reaching the goal beside one is not
// reported as an interruption. The empty-path test must also precede the use of the first cell.
TravelHalt Travel::should_stop(const Dungeon& dungeon) {
    const Fighter& player = dungeon.player();
    const Level& level = dungeon.current_level();
    if (dungeon.level_index != level_index_) return TravelHalt::Other;
    if (dungeon.player_dead()) return TravelHalt::RunOver;
    if (player.health < health_) return TravelHalt::Other;
    if (dungeon.level_up_pending) return TravelHalt::LevelUpWaits;
    if (level.tile_at(player.x, player.y).kind == TileKind::Rope) return TravelHalt::Other;

    const Cell here{player.x, player.y};
    // A walk that did not arrive, or a bump at a door that did not leave the
    // player in place, means the plan no longer holds.
    if (expected_ && here != *expected_) return TravelHalt::Other;
    if (path_.empty()) return TravelHalt::Other;  // arrived
    if (enemy_about(dungeon)) return TravelHalt::EnemyAbout;

    const Cell next = path_.front();
    if (!action_towards(here, next)) return TravelHalt::Other;
    const TileKind kind = level.tile_at(next.x, next.y).kind;
    // A closed door that is not locked is missing here on purpose of the walk: bumping it is a
    // valid move.
    if (kind == TileKind::Wall || kind == TileKind::LockedDoor || kind == TileKind::Rock) return TravelHalt::Blocked;
    return TravelHalt::None;
}

std::optional<PlayerAction> Travel::next_move(const Dungeon& dungeon, bool player_moving) {
    if (!active_) return std::nullopt;
    if (player_moving) return std::nullopt;
    if (const TravelHalt halt = should_stop(dungeon); halt != TravelHalt::None) {
        stop();
        // Set after stop(), which resets the reason to None.
        halt_ = halt;
        return std::nullopt;
    }
    const Fighter& player = dungeon.player();
    const Cell next = path_.front();
    const Cell here{player.x, player.y};
    // With the player at (4,2) and a closed door at (5,2), the move is a bump: the player is
    // expected to stay at (4,2) and (5,2) remains on the path. Once the tile is no longer a closed
    // door, the same cell is walked onto and removed.
    const bool bump = dungeon.current_level().tile_at(next.x, next.y).kind == TileKind::Door;
    expected_ = bump ? here : next;
    // A walk leaves the cell behind; a bump comes back to it once the door is open.
    if (!bump) path_.erase(path_.begin());
    // Taken anew for each move, so healing on the way raises the level that later losses are
    // measured from.
    health_ = player.health;
    return action_towards(here, next);
}

void Travel::draw(SDL_Renderer* renderer, Camera camera) const {
    if (!active_) return;
    // The marks share the centre (32, 32) of their cell: 26 + 6, 22 + 10 and 18 + 14.
    for (std::size_t i = 0; i < path_.size(); ++i) {
        const std::int32_t left = path_[i].x * kCellPixels - camera.x;
        const std::int32_t top = path_[i].y * kCellPixels - camera.y;
        if (i + 1 < path_.size()) {
            fill_rect(renderer, SDL_Rect{left + 26, top + 26, 12, 12}, palette::kMarkFill);
        } else {
            fill_rect(renderer, SDL_Rect{left + 22, top + 22, 20, 20}, palette::kMarkFill);
            outline_rect(renderer, SDL_Rect{left + 18, top + 18, 28, 28}, palette::kGoalOutline);
        }
    }
}

}  // namespace tolvane::presentation
