#include "view/view_window.hpp"

#include <gtest/gtest.h>

namespace tolvane::view {
namespace view_window_test {

TEST(ViewWindow, CoversTheOutputWithASpareColumnAndRow) {
    struct Case {
        Camera camera;
        std::int32_t width, height;
        ViewWindow expected;
    };
    const Case cases[] = {
        {{0, 0}, 1408, 640, {0, 0, 24, 12}},
        // Half a cell of camera keeps the window; 800 / 64 = 12 (+ 2), 600 / 64 = 9 (+ 2).
        {{32, 96}, 800, 600, {0, 1, 14, 11}},
        {{3696, 3775}, 800, 600, {57, 58, 14, 11}},
        // Left of and above the map the division rounds towards zero.
        {{-100, -10}, 64, 63, {-1, 0, 3, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view_window(c.camera, c.width, c.height), c.expected)
            << "camera (" << c.camera.x << ", " << c.camera.y << ")";
    }
}

TEST(ViewWindow, CellUnderPointerRoundsTowardsTheTopLeft) {
    struct Case {
        Camera camera;
        std::int32_t mouse_x, mouse_y;
        world::Cell expected;
    };
    const Case cases[] = {
        {{0, 0}, 0, 0, {0, 0}},
        {{0, 0}, 63, 64, {0, 1}},
        {{3696, 3775}, 400, 225, {64, 62}},  // 4096 / 64, 4000 / 64 = 62.5
        {{-10, -10}, 5, 10, {-1, 0}},        // -5 is left of cell 0, 0 is its first row
        {{-128, 0}, 0, -1, {-2, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell_under_pointer(c.camera, c.mouse_x, c.mouse_y), c.expected)
            << "pointer (" << c.mouse_x << ", " << c.mouse_y << ")";
    }
}

}  // namespace view_window_test
}  // namespace tolvane::view
