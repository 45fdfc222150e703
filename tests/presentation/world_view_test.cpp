#include "presentation/paint/world_view.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/level_fixture.hpp"
#include "quadrant_sheet.hpp"
#include "support/software_canvas.hpp"

namespace tolvane::presentation {
namespace world_view_test {

using testing::carve;
using testing::Rgba;
using testing::set_kind;
using testing::SoftwareCanvas;
using testing::spot_of;
using testing::TileSpot;

constexpr Rgba kBlack{0, 0, 0, 255};

struct Scene {
    SoftwareCanvas canvas;
    std::optional<TilePainter> painter;

    Scene(int width, int height) : canvas(width, height) {
        auto created = TilePainter::create_from_png(canvas.renderer(), testing::quadrant_sheet_png());
        if (created.ok()) painter.emplace(std::move(created).value());
        canvas.clear(kBlack);
    }
    // What lies at a pixel of cell (x, y), with the camera at (0, 0).
    std::optional<TileSpot> spot(int x, int y, int local_x = 16, int local_y = 16) {
        return spot_of(canvas.at(x * 64 + local_x, y * 64 + local_y));
    }
};

Fighter fighter(std::uint64_t id, std::int32_t x, std::int32_t y, std::int32_t health, std::uint8_t tile) {
    Fighter f;
    f.id = id;
    f.x = x;
    f.y = y;
    f.max_health = 4;
    f.health = health;
    f.tile = tile;
    return f;
}

// One long room, interior x 2..20, y 5..7, watched from (3, 6).
testing::ShownLevel long_room() {
    testing::ShownLevel level;
    carve(level, 2, 5, 19, 3);
    level.observer_x = 3;
    level.observer_y = 6;
    return level;
}

TEST(WorldView, LayersStackTreasureShadowsCorpsesTheLivingAndWallTops) {
    Scene scene(1408, 640);
    ASSERT_TRUE(scene.painter.has_value());
    testing::ShownLevel level = long_room();
    level.loot[Level::index(12, 5)] = Loot{1, 3};
    level.loot[Level::index(15, 5)] = Loot{1, 3};
    const std::vector<Fighter> fighters = {
        fighter(0, 3, 6, 4, 3),
        fighter(1, 5, 7, 4, 18),  // on the floor just above the bottom wall
        fighter(2, 8, 6, 4, 20),  // alive, listed before the corpse on its cell
        fighter(3, 8, 6, 0, 16),
    };
    draw_world(level, level, fighters, {}, scene.canvas.renderer(), *scene.painter, WorldView{});

    EXPECT_EQ(scene.spot(5, 7), (TileSpot{1, 0}));   // the wall top hides the roach
    EXPECT_EQ(scene.spot(8, 6), (TileSpot{20, 0}));  // the living over the corpse
    EXPECT_EQ(scene.spot(12, 5), (TileSpot{26, 1})); // treasure, mirrored on even columns
    EXPECT_EQ(scene.spot(15, 5), (TileSpot{26, 0}));
    EXPECT_EQ(scene.spot(2, 5), (TileSpot{4, 0}));   // shadow of the wall on the left
    EXPECT_EQ(scene.spot(2, 6), (TileSpot{6, 0}));   // ... and of the wall two below
    EXPECT_EQ(scene.spot(9, 6), (TileSpot{5, 0}));   // the wall two below only
    EXPECT_EQ(scene.spot(2, 4), (TileSpot{7, 0}));   // the corner of the wall ring
    EXPECT_EQ(scene.spot(3, 6), (TileSpot{3, 0}));   // the player
}

TEST(WorldView, RaisedDoorCoversTheFighterAboveItAndTheSelectionIsMarked) {
    Scene scene(640, 640);
    ASSERT_TRUE(scene.painter.has_value());
    testing::ShownLevel level;
    carve(level, 2, 2, 5, 3);
    carve(level, 2, 6, 5, 3);
    set_kind(level, 4, 5, TileKind::Door);
    level.observer_x = 4;
    level.observer_y = 4;
    std::vector<Fighter> fighters = {fighter(0, 4, 4, 4, 3), fighter(1, 2, 3, 4, 16)};
    std::vector<VisualState> visuals(2);
    visuals[0].offset_y = -16;
    visuals[1].offset_y = -16;
    WorldView view;
    view.selected = 1;
    draw_world(level, level, fighters, visuals, scene.canvas.renderer(), *scene.painter, view);

    EXPECT_EQ(scene.spot(4, 4, 16, 10), (TileSpot{3, 0}));   // the player's head
    EXPECT_EQ(scene.spot(4, 4, 16, 40), (TileSpot{10, 0}));  // the door, 32 px up, over its feet
    EXPECT_EQ(scene.spot(2, 3, 16, 56), (TileSpot{9, 2}));   // mark under the selected slime
    EXPECT_EQ(scene.spot(4, 4, 16, 56), (TileSpot{10, 0}));  // the door's upper half fills the cell's lower half
}

struct DepthCase {
    std::uint64_t level_index;
    std::optional<TileSpot> at_observer;  // (3, 6), where seen cells are not darkened
    std::optional<TileSpot> six_away;     // (9, 6)
    bool six_away_dark;                   // (9, 6) in full darkness
};

TEST(WorldView, DeeperLevelsDarkenDropTheShadowsAndTheBottomOneHasPlanks) {
    const DepthCase cases[] = {
        {0, TileSpot{5, 0}, TileSpot{5, 0}, false},
        {1, TileSpot{0, 0}, std::nullopt, false},
        {3, TileSpot{29, 0}, std::nullopt, true},
    };
    testing::ShownLevel level = long_room();
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level_index);
        Scene scene(1408, 640);
        ASSERT_TRUE(scene.painter.has_value());
        WorldView view;
        view.level_index = c.level_index;
        draw_world(level, level, {}, {}, scene.canvas.renderer(), *scene.painter, view);
        EXPECT_EQ(scene.spot(3, 6), c.at_observer);
        EXPECT_EQ(scene.spot(9, 6), c.six_away);
        EXPECT_EQ(scene.canvas.at(9 * 64 + 16, 6 * 64 + 16) == (Rgba{26, 26, 34, 255}), c.six_away_dark);
    }
}

}  // namespace world_view_test
}  // namespace tolvane::presentation
