#pragma once
// The fog over the map: what the observer cannot see, and on the dark levels
// the dimming of what it can see with distance. Every view cell gets at most
// one fill of its 64 by 64 square, and the squares never overlap, so the fills
// may be grouped freely: opaque ones are written without blending, fully
// transparent ones are skipped, and neighbouring cells of one row that share
// a colour become one rectangle. The pixels are those of one blended fill per
// cell.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "presentation/camera.hpp"
#include "presentation/level_view.hpp"
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

// The fog of one view cell: its colour and alpha (0 when nothing is drawn).
struct FogFill {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const FogFill&, const FogFill&) = default;
};

// Where the fog is measured from and how it looks on this level: darkness is
// on below the first level, and `deep` shortens the sight radius.
struct FogSetting {
    std::int32_t observer_x = 0;
    std::int32_t observer_y = 0;
    bool darkness = false;
    bool deep = false;
};

// A cell is seen when a visible cell lies in the block from its own row down
// to two rows below, one column to each side: this lets the faces and tops of
// walls light up although their own rays stop on them.
bool fog_cell_seen(const std::vector<bool>& sight, const ViewWindow& window, std::int32_t column, std::int32_t row);

// The fill of map cell (x, y), seen or not.
FogFill fog_fill(const FogSetting& setting, std::int32_t x, std::int32_t y, bool seen);

// Fills the fog of every view cell. Leaves the draw blend mode on blending,
// as the rest of the frame expects. A failure to set the colour or the blend
// mode stops the program; a failed fill is dropped.
void paint_fog(SDL_Renderer* renderer, const std::vector<bool>& sight, const ViewWindow& window, Camera camera,
               const FogSetting& setting);

}  // namespace tolvane::presentation
