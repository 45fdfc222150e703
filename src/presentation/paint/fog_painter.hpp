#pragma once
// Painting of the fog over the map (view/fog.hpp says what covers which cell).
// Every view cell gets at most one fill of its square, and the squares never
// overlap, so the fills may be grouped freely: opaque ones are written without blending, fully
// transparent ones are skipped, and neighbouring cells of one row that share
// a colour become one rectangle. The pixels are those of one blended fill per
// cell.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "view/camera.hpp"
#include "view/fog.hpp"
#include "view/view_window.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// The fog of one view cell: its colour and alpha (0 when nothing is drawn).
struct FogFill {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const FogFill&, const FogFill&) = default;
};

// The colour of a fog value: grey for the unseen cells of the lit level, a
// blue-black for the darkness.
FogFill fog_fill(const FogValue& value);

// The fill of map cell (x, y), seen or not.
FogFill fog_fill(const FogSetting& setting, std::int32_t x, std::int32_t y, bool seen);

// Fills the fog of every view cell. Leaves the draw blend mode on blending,
// as the rest of the frame expects. A failure to set the colour or the blend
// mode stops the program; a failed fill is dropped.
void paint_fog(SDL_Renderer* renderer, const std::vector<bool>& sight, const ViewWindow& window, Camera camera,
               const FogSetting& setting);

}  // namespace tolvane::presentation
