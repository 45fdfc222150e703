#pragma once
// Where the view looks and how it moves: the map pixel shown at the top-left
// corner of the window (cell x times the cell size), the room it aims at and
// the glide towards it. Every world drawing subtracts the camera.
#include <cstdint>

#include "world/fighter.hpp"
#include "world/level.hpp"

namespace tolvane::view {

struct Camera {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Camera&, const Camera&) = default;
};

// The map pixel the camera aims at while the player stands at (x, y): the
// centre of the player's room (kept above the log panel's band). Outside any
// room the previous aim holds, except after a jump (a new run, a seek), when
// there is no previous aim worth keeping and the player's own cell is aimed at.
Camera camera_target(const world::Level& level, const world::Fighter& player, Camera previous, bool jump);

// The camera that shows the map pixel `target` in the middle of a window of
// that size, above the band at the bottom that the game log takes.
Camera framing(const Camera& target, std::int64_t width, std::int64_t height);

// The camera moved down just enough that the player's cell row `cell_y` ends
// at or above `band_top`, the window row where the log panel starts, so the
// player and the health pips above the player are never behind the panel. A
// cell that clears the panel already (any room that fits) leaves the camera
// as it is.
Camera keep_cell_above(const Camera& framed, std::int32_t cell_y, std::int64_t band_top);

// One frame of `dt` seconds of the camera gliding from `current` to
// `wanted`: 1000 pixels a second along the straight line, at least one pixel
// on each axis that still differs, never past the wanted value.
Camera glide(const Camera& current, const Camera& wanted, float dt);

}  // namespace tolvane::view
