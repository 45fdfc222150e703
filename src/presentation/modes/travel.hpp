#pragma once
// Travel by right click: the player walks a planned path one move per step
// animation, each move made exactly as the matching key would make it, so the
// run record holds nothing but ordinary movement actions. The controller only
// decides which move comes next and when to give up; the game frame performs
// the move through its own key guards.
//
// It stops at the goal, and before a move when an enemy is about (alive in the
// player's room or on one of the eight cells around the player), the player
// lost health since the last move, a level-up waits, the player stands on the
// rope, the player left the planned path or the level, or the next move would
// bump into a wall or a locked door. Any key or mouse button stops it too; the
// game frame reports those.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "view/camera.hpp"
#include "view/level_scene.hpp"
#include "view/view_window.hpp"
#include "world/dungeon.hpp"
#include "world/travel_path.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// Why a right click started no walk, or why a walk ended before its first
// move: what the player is told.
enum class TravelHalt : std::uint8_t {
    None,
    NotSeen,          // the cell is not in sight
    NoWay,            // no known way leads there
    AlreadyThere,     // the player's own cell
    EnemyAbout,       // an enemy is awake in the player's room or next to the player
    LevelUpWaits,     // a stat is still to be chosen
    RunOver,          // the player is down
    Blocked,          // a wall, a rock or a locked door is the next cell
    Other,            // left the path or the level, lost health, stands on the rope
};

class Travel {
public:
    // Plans the walk to `goal`, replacing any travel under way. Nothing starts
    // when the goal is not shown in `window` (the view last drawn), cannot be
    // reached, or is the player's own cell; returns whether a travel started.
    bool start(const Dungeon& dungeon, LevelScene& scene, ViewWindow window, Cell goal);
    void stop();
    bool active() const { return active_; }
    // Why the last start() started nothing, or why the travel stopped itself
    // last (None while one goes on, and after a stop from outside).
    TravelHalt halt() const { return halt_; }

    // The move to make now, or nothing: still waiting for the player's step
    // animation to end, or the travel is over (it stops itself then). The
    // caller performs the move as a key press would.
    std::optional<PlayerAction> next_move(const Dungeon& dungeon, bool player_moving);

    // The cells still ahead, the goal last: the cell of a walk under way is
    // left out, a closed door being bumped open is kept.
    const std::vector<Cell>& path() const { return path_; }

    // Small translucent marks on the cells still ahead, the goal's larger.
    void draw(SDL_Renderer* renderer, Camera camera) const;

private:
    TravelHalt should_stop(const Dungeon& dungeon);

    bool active_ = false;
    TravelHalt halt_ = TravelHalt::None;
    std::vector<Cell> path_;
    std::uint64_t level_index_ = 0;
    std::int32_t health_ = 0;
    // Where the last move should have left the player: the cell stepped onto,
    // or the same cell after the bump that opens a closed door.
    std::optional<Cell> expected_;
};

}  // namespace tolvane::presentation
