/*
 * Gives the camera its aim for a room: the middle, raised by one cell.
 */
#include "view/cell_geometry.hpp"

namespace tolvane::view {

std::pair<std::int32_t, std::int32_t> room_centre_px(const world::Room& room) {
    return {room.x * kCellPixels + (room.w * kCellPixels) / 2,
            room.y * kCellPixels + (room.h * kCellPixels) / 2 - kCellPixels};
}

}  // namespace tolvane::view
