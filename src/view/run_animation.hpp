#pragma once
// Everything the screen keeps about a run besides the run itself: the pose of
// every fighter (by slot in the fighter list) and the current level's scene.
// The rules tell what a turn did as events; this turns them into the step
// timers, markers, beams and door animations the frames then play out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/fighter_animation.hpp"
#include "view/level_scene.hpp"
#include "world/dungeon.hpp"
#include "world/turn_events.hpp"

namespace tolvane::view {

class RunAnimation {
public:
    // Starts over for a new or reloaded run, or after a jump in a recorded
    // one: every fighter at rest, the level's scene fresh with the sight taken
    // from the cell the player stands on.
    void reset(const world::Dungeon& dungeon);

    // Catches up with changes made to the dungeon outside the frame's own
    // moves: a different run (a new seed, or fewer actions than before) starts
    // over; a new level keeps the player's pose, as the player is the one
    // fighter that goes down the rope, and starts everything else afresh.
    void follow(const world::Dungeon& dungeon);

    // Turns one turn's events into step timers, facing, hit and miss markers,
    // beam segments and door animations.
    void absorb(const world::TurnEvents& events);

    // The sight is computed from the observer cell, which follows only live moves.
    void observe(const world::Fighter& player);

    // One frame: the doors age, then every fighter animates.
    void advance(const world::Dungeon& dungeon, float dt);

    // Whether the player's step is still being shown; the climb down the rope
    // waits for it to end.
    bool player_moving() const;

    std::vector<VisualState>& fighters() { return fighters_; }
    const std::vector<VisualState>& fighters() const { return fighters_; }
    VisualState& fighter(std::size_t slot);
    LevelScene& level() { return level_; }
    const LevelScene& level() const { return level_; }

private:
    void enter_level(const world::Dungeon& dungeon);

    std::vector<VisualState> fighters_;
    LevelScene level_;
    bool started_ = false;
    std::uint64_t seed_ = 0;
    std::uint64_t level_index_ = 0;
    std::size_t actions_ = 0;
};

}  // namespace tolvane::view
