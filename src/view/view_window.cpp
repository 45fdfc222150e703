/*
 * Converts between window pixels and map cells for a given camera.
 */
#include "view/view_window.hpp"

#include "view/cell_geometry.hpp"

namespace tolvane::view {
namespace {

// Division in C++ rounds towards zero, which would put pixels just left of the map in cell 0; -1
// by 32 gives 0 and is corrected to -1. The divisor must be positive.
std::int32_t floor_div(std::int64_t value, std::int64_t by) {
    const std::int64_t q = value / by;
    return static_cast<std::int32_t>((value % by != 0 && value < 0) ? q - 1 : q);
}

}  // namespace

ViewWindow view_window(Camera camera, std::int32_t width, std::int32_t height) {
    return ViewWindow{camera.x / kCellPixels, camera.y / kCellPixels, width / kCellPixels + 2,
                      height / kCellPixels + 2};
}

world::Cell cell_under_pointer(Camera camera, std::int32_t mouse_x, std::int32_t mouse_y) {
    return world::Cell{floor_div(static_cast<std::int64_t>(mouse_x) + camera.x, kCellPixels),
                       floor_div(static_cast<std::int64_t>(mouse_y) + camera.y, kCellPixels)};
}

}  // namespace tolvane::view
