#pragma once
// Which map cells a camera shows: the block of cells a frame draws, and the
// cell under a pixel of the window.
#include <cstdint>

#include "view/camera.hpp"
#include "world/travel_path.hpp"

namespace tolvane::view {

// The cells drawn this frame: columns x0 .. x0 + cols - 1, rows y0 .. y0 + rows - 1.
struct ViewWindow {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    friend bool operator==(const ViewWindow&, const ViewWindow&) = default;
};

// The window for a camera and an output of width by height pixels; one spare
// column and row on each far side cover the partly shown cells.
ViewWindow view_window(Camera camera, std::int32_t width, std::int32_t height);

// The map cell under a window pixel for the camera (rounding towards the
// top-left, also left of and above the map).
world::Cell cell_under_pointer(Camera camera, std::int32_t mouse_x, std::int32_t mouse_y);

}  // namespace tolvane::view
