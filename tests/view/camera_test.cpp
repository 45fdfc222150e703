#include "view/camera.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace tolvane::view {
namespace camera_test {

TEST(Camera, FramingCentresTheTargetAboveTheLogBand) {
    struct Case {
        Camera target;
        std::int64_t width, height;
        Camera expected;
    };
    const Case cases[] = {
        // 800 x 600: x - 400, y - (600 - 150) / 2 = y - 225.
        {{4096, 4000}, 800, 600, {3696, 3775}},
        // 1920 x 1080: x - 960, y - 465.
        {{4096, 4000}, 1920, 1080, {3136, 3535}},
        // Odd sizes round towards zero: 801 / 2 = 400, (599 - 150) / 2 = 224.
        {{100, 100}, 801, 599, {-300, -124}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framing(c.target, c.width, c.height), c.expected) << c.width << "x" << c.height;
    }
}

TEST(Camera, GlideMovesAlongTheLineAtAThousandPixelsASecondNeverPastTheAim) {
    struct Case {
        const char* name;
        Camera current, wanted;
        float dt;
        Camera expected;
    };
    const Case cases[] = {
        // 100 px this frame along a 3-4-5 line: 60 across, 80 down.
        {"along the line", {0, 0}, {300, 400}, 0.1f, {60, 80}},
        {"up and to the left", {100, 100}, {-200, 500}, 0.1f, {40, 180}},
        // Less than a pixel: still one pixel on each axis that differs.
        {"at least a pixel", {0, 0}, {300, 400}, 0.0001f, {1, 1}},
        {"one axis only", {0, 0}, {0, 1000}, 0.016f, {0, 16}},
        {"stops on the aim", {295, 398}, {300, 400}, 0.1f, {300, 400}},
        {"already there", {7, -7}, {7, -7}, 0.1f, {7, -7}},
        // Across the whole 32-bit range without overflowing.
        {"far", {INT32_MIN, 0}, {INT32_MAX, 0}, 1.0f, {INT32_MIN + 1000, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glide(c.current, c.wanted, c.dt), c.expected) << c.name;
    }
}

TEST(Camera, KeepsThePlayersCellAboveTheLogPanel) {
    // At 800 x 600 the log panel starts at row 398. A framed camera at y 3775
    // shows cell row 62 from 193 to 257 and row 64 from 321 to 385: both clear.
    // Row 65 would end at 449: the camera moves down by 51 so that it ends at 398.
    struct Case {
        std::int32_t cell_y;
        Camera expected;
    };
    const Case cases[] = {
        {62, {3696, 3775}},
        {64, {3696, 3775}},
        {65, {3696, 3826}},  // 66 * 64 - 398
        {70, {3696, 4146}},  // 71 * 64 - 398
        {40, {3696, 3775}},  // above the window: not the panel's business
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keep_cell_above(Camera{3696, 3775}, c.cell_y, 398), c.expected) << "row " << c.cell_y;
    }
    // A cell that ends exactly on the panel's first row is clear of it: 65 * 64 - 3775 = 385.
    EXPECT_EQ(keep_cell_above(Camera{3696, 3775}, 64, 385), (Camera{3696, 3775}));
    EXPECT_EQ(keep_cell_above(Camera{3696, 3775}, 64, 384), (Camera{3696, 3776}));
    // Far off the map the camera is clamped rather than wrapped.
    EXPECT_EQ(keep_cell_above(Camera{0, 0}, INT32_MAX, 0), (Camera{0, INT32_MAX}));
}

class CameraTarget : public ::testing::Test {
protected:
    // A room of 8 by 5 cells at (60, 61): its centre is (4096, 4000).
    void SetUp() override { level->rooms = {world::Room{60, 61, 8, 5}}; }

    world::Fighter at(std::int32_t x, std::int32_t y) {
        world::Fighter player;
        player.x = x;
        player.y = y;
        return player;
    }

    std::unique_ptr<world::Level> level = std::make_unique<world::Level>();
};

TEST_F(CameraTarget, IsTheCentreOfThePlayersRoom) {
    EXPECT_EQ(camera_target(*level, at(60, 61), Camera{1, 2}, false), (Camera{4096, 4000}));
    EXPECT_EQ(camera_target(*level, at(67, 65), Camera{1, 2}, true), (Camera{4096, 4000}));
}

TEST_F(CameraTarget, OutsideAnyRoomKeepsTheAimUnlessTheViewJumped) {
    // In a corridor the camera stays on the room last aimed at.
    EXPECT_EQ(camera_target(*level, at(68, 61), Camera{1, 2}, false), (Camera{1, 2}));
    // After a jump the player's own cell: 68 * 64 + 32, 61 * 64 + 32.
    EXPECT_EQ(camera_target(*level, at(68, 61), Camera{1, 2}, true), (Camera{4384, 3936}));
    // Far off the map the centre is clamped to 32 bits.
    EXPECT_EQ(camera_target(*level, at(INT32_MAX, INT32_MIN), Camera{}, true), (Camera{INT32_MAX, INT32_MIN}));
}

}  // namespace camera_test
}  // namespace tolvane::view
