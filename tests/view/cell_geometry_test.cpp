#include "view/cell_geometry.hpp"

#include <gtest/gtest.h>

namespace tolvane::view {
namespace cell_geometry_test {

TEST(CellGeometry, RoomCentreInPixels) {
    // x: 60 * 64 + (8 * 64) / 2 = 4096; y: 61 * 64 + (5 * 64) / 2 - 64 = 4000 (one cell above
    // the middle, so that the room sits above the log panel).
    EXPECT_EQ(room_centre_px(world::Room{60, 61, 8, 5}), std::make_pair(4096, 4000));
    EXPECT_EQ(room_centre_px(world::Room{1, 2, 5, 4}), std::make_pair(224, 192));
}

}  // namespace cell_geometry_test
}  // namespace tolvane::view
