#include "presentation/paint/level_view.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "support/level_fixture.hpp"
#include "quadrant_sheet.hpp"
#include "support/software_canvas.hpp"

namespace tolvane::presentation {
namespace level_view_test {

using testing::Rgba;
using testing::SoftwareCanvas;
using testing::TileSpot;
using testing::carve;
using testing::set_kind;

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// A software canvas with a painter made from the quadrant sheet.
struct Scene {
    SoftwareCanvas canvas;
    std::optional<TilePainter> painter;

    Scene(int width, int height) : canvas(width, height) {
        const auto& png = testing::quadrant_sheet_png();
        auto created = TilePainter::create_from_png(canvas.renderer(), png);
        if (created.ok()) painter.emplace(std::move(created).value());
    }

    void draw(testing::ShownLevel& level, Camera camera, MapLayer layer, bool debug = false, bool darkness = false,
              bool deep = false) {
        draw_level(level, level, canvas.renderer(), *painter, camera, layer, debug, darkness, deep);
    }
};

bool near(std::uint8_t actual, int expected) { return std::abs(static_cast<int>(actual) - expected) <= 2; }

// ------------------------------------------------------------------ pieces and layers
//
// Room A (x 8..12, y 7..9) sits on room B (y 11..13) with a door at (10, 10) in
// the horizontal wall between them; room C (x 14..16, y 7..9) lies right of A
// with a door at (13, 8) in the vertical wall. The player looks from (10, 8).
testing::ShownLevel rooms_with_doors() {
    testing::ShownLevel level;
    carve(level, 8, 7, 5, 3);
    carve(level, 8, 11, 5, 3);
    carve(level, 14, 7, 3, 3);
    set_kind(level, 10, 10, TileKind::Door);
    set_kind(level, 13, 8, TileKind::Door);
    level.observer_x = 10;
    level.observer_y = 8;
    return level;
}

// Cell (x, y) is drawn at ((x - 6) * 64, (y - 5) * 64).
constexpr Camera kPieceCamera{6 * 64, 5 * 64};

struct PieceCase {
    const char* name;
    void (*tweak)(testing::ShownLevel&);
    bool deep;
    MapLayer layer;
    int cell_x, cell_y;
    int local_x, local_y;  // pixel relative to the cell's square
    std::optional<TileSpot> expected;  // nothing: the background shows
};

void no_change(testing::ShownLevel&) {}
void open_horizontal_door(testing::ShownLevel& level) { set_kind(level, 10, 10, TileKind::OpenDoor); }
void opening_horizontal_door(testing::ShownLevel& level) {
    set_kind(level, 10, 10, TileKind::OpenDoor);
    level.door_animations[{10u, 10u}] = 0.05f;
}
void lock_horizontal_door(testing::ShownLevel& level) { set_kind(level, 10, 10, TileKind::LockedDoor); }
void open_vertical_door(testing::ShownLevel& level) { set_kind(level, 13, 8, TileKind::OpenDoor); }
void opening_vertical_door(testing::ShownLevel& level) {
    set_kind(level, 13, 8, TileKind::OpenDoor);
    level.door_animations[{13u, 8u}] = 0.05f;
}
void place_rope(testing::ShownLevel& level) { set_kind(level, 11, 8, TileKind::Rope); }

TEST(LevelView, PiecesOfEachCellGoToTheirLayer) {
    using L = MapLayer;
    const PieceCase cases[] = {
        {"closed door between walls: floor below", no_change, false, L::Ground, 10, 10, 16, 48, TileSpot{0, 2}},
        {"closed door between walls: not on the ground", no_change, false, L::Ground, 10, 10, 16, -18, TileSpot{0, 2}},
        {"closed door between walls: raised 32 px", no_change, false, L::Doors, 10, 10, 16, -18, TileSpot{10, 0}},
        {"closed door between walls: lower half", no_change, false, L::Doors, 10, 10, 16, 20, TileSpot{10, 2}},
        {"closed door between walls: ends 32 px up", no_change, false, L::Doors, 10, 10, 16, 40, std::nullopt},
        {"locked door between walls", lock_horizontal_door, false, L::Doors, 10, 10, 16, -18, TileSpot{28, 0}},
        {"open door between walls", open_horizontal_door, false, L::Ground, 10, 10, 16, -18, TileSpot{12, 0}},
        {"opening door between walls", opening_horizontal_door, false, L::Ground, 10, 10, 16, -18, TileSpot{11, 0}},
        {"floor above a wall: top only", no_change, false, L::Tops, 9, 9, 16, 16, TileSpot{1, 0}},
        {"floor above a wall: no floor", no_change, false, L::Ground, 9, 9, 16, 16, std::nullopt},
        {"wall face", no_change, false, L::Ground, 9, 10, 16, 16, TileSpot{2, 0}},
        {"door in a vertical wall: upper post", no_change, false, L::Ground, 13, 8, 16, 5, TileSpot{13, 2}},
        {"door in a vertical wall: lower post", no_change, false, L::Ground, 13, 8, 16, 40, TileSpot{13, 0}},
        {"door in a vertical wall: top 12 px down", no_change, false, L::Tops, 13, 8, 16, 40, TileSpot{1, 0}},
        {"open door in a vertical wall", open_vertical_door, false, L::Ground, 13, 8, 16, 40, TileSpot{15, 2}},
        {"open door in a vertical wall: face above", open_vertical_door, false, L::Ground, 13, 8, 16, -10,
         TileSpot{2, 2}},
        {"opening door in a vertical wall: 21 px up", opening_vertical_door, false, L::Ground, 13, 8, 16, -10,
         TileSpot{14, 0}},
        {"opening door in a vertical wall: floor below", opening_vertical_door, false, L::Ground, 13, 8, 16, 50,
         TileSpot{0, 2}},
        {"corner shade, wall left and two below", no_change, false, L::Ground, 8, 12, 16, 16, TileSpot{8, 2}},
        {"corner shade, wall right and two below", no_change, false, L::Ground, 12, 12, 16, 16, TileSpot{8, 3}},
        {"corner shade, wall left and above", no_change, false, L::Ground, 8, 11, 16, 16, TileSpot{8, 0}},
        {"corner shade, wall right and above", no_change, false, L::Ground, 12, 11, 16, 16, TileSpot{8, 1}},
        {"rope", place_rope, false, L::Ground, 11, 8, 16, 16, TileSpot{24, 0}},
        {"deep floor", no_change, true, L::Ground, 10, 12, 16, 16, TileSpot{29, 0}},
        {"deep wall top", no_change, true, L::Tops, 9, 9, 16, 16, TileSpot{30, 0}},
        {"deep wall face", no_change, true, L::Ground, 9, 10, 16, 16, TileSpot{31, 0}},
    };
    Scene scene(640, 576);
    ASSERT_TRUE(scene.painter.has_value());
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ShownLevel level = rooms_with_doors();
        c.tweak(level);
        scene.canvas.clear(kBlack);
        scene.draw(level, kPieceCamera, c.layer, false, false, c.deep);
        const Rgba pixel = scene.canvas.at((c.cell_x - 6) * 64 + c.local_x, (c.cell_y - 5) * 64 + c.local_y);
        if (c.expected) {
            EXPECT_EQ(testing::spot_of(pixel), c.expected);
        } else {
            EXPECT_EQ(pixel, kBlack);
        }
    }
}

// ------------------------------------------------------------------ sight and fog
//
// One long room, interior x 2..20, y 5..7, watched from (3, 6). The canvas is
// 1408 by 640, so the window is 24 columns by 12 rows from cell (0, 0), of
// which rows 0 to 9 are on the canvas.
testing::ShownLevel long_room() {
    testing::ShownLevel level;
    carve(level, 2, 5, 19, 3);
    level.observer_x = 3;
    level.observer_y = 6;
    return level;
}

constexpr int kFogWidth = 1408;
constexpr int kFogHeight = 640;

Rgba cell_centre(SoftwareCanvas& canvas, int x, int y) { return canvas.at(x * 64 + 32, y * 64 + 32); }

struct FogCase {
    bool darkness;
    bool deep;
    int x, y;
    Rgba expected;  // drawn over white; blends are checked to within 2
};

TEST(LevelView, FogGreysUnseenCellsOnTheFirstLevelAndDarkensDeeperOnes) {
    constexpr Rgba grey{68, 68, 68, 255};
    constexpr Rgba dark{26, 26, 34, 255};
    // Seen cells darken by 255 * min(1, dist / R)^2 with R = 7 (5.5 deep):
    // at 3 cells alpha 46 (75 deep), at 6 cells alpha 187 (255 deep).
    const FogCase cases[] = {
        {false, false, 3, 6, kWhite},  // the observer's own cell
        {false, false, 10, 6, kWhite},
        {false, false, 3, 4, kWhite},  // a wall lit from the row below it
        {false, false, 3, 9, grey},   // behind the bottom wall
        {false, false, 3, 8, grey},    // the bottom wall itself: nothing seen below it
        {true, false, 3, 6, kWhite},
        {true, false, 6, 6, Rgba{214, 214, 215, 255}},
        {true, false, 9, 6, Rgba{87, 87, 93, 255}},
        {true, false, 10, 6, dark},
        {true, false, 3, 9, dark},
        {true, true, 6, 6, Rgba{188, 188, 190, 255}},
        {true, true, 9, 6, dark},
        {true, true, 3, 9, dark},
    };
    Scene scene(kFogWidth, kFogHeight);
    ASSERT_TRUE(scene.painter.has_value());
    testing::ShownLevel level = long_room();
    for (const FogCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "darkness " << c.darkness << " deep " << c.deep << " cell (" << c.x
                                          << ", " << c.y << ")");
        scene.canvas.clear(kWhite);
        scene.draw(level, Camera{0, 0}, MapLayer::Tops, false, c.darkness, c.deep);
        const Rgba pixel = cell_centre(scene.canvas, c.x, c.y);
        EXPECT_TRUE(near(pixel.r, c.expected.r) && near(pixel.g, c.expected.g) && near(pixel.b, c.expected.b))
            << "got (" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ")";
    }
}

TEST(LevelView, FogIsDrawnOnlyInTheTopsLayer) {
    Scene scene(kFogWidth, kFogHeight);
    ASSERT_TRUE(scene.painter.has_value());
    testing::ShownLevel level = long_room();
    scene.canvas.clear(kWhite);
    scene.draw(level, Camera{0, 0}, MapLayer::Ground, false, true, false);
    scene.draw(level, Camera{0, 0}, MapLayer::Doors, false, true, false);
    EXPECT_EQ(cell_centre(scene.canvas, 3, 9), kWhite);
    EXPECT_TRUE(level.sight_cache.empty());
}

TEST(LevelView, SightIsComputedOnAMissAndReusedWhileTheKeyHolds) {
    Scene scene(kFogWidth, kFogHeight);
    ASSERT_TRUE(scene.painter.has_value());
    testing::ShownLevel level = long_room();
    scene.canvas.clear(kWhite);
    scene.draw(level, Camera{0, 0}, MapLayer::Tops);

    const SightKey key{3, 6, 0, 0, 24, 12};
    ASSERT_EQ(level.sight_cache.size(), 1u);
    ASSERT_EQ(level.sight_cache.count(key), 1u);
    std::vector<bool>& cached = level.sight_cache.at(key);
    ASSERT_EQ(cached.size(), 24u * 12u);
    EXPECT_TRUE(cached[6 * 24 + 3]);
    EXPECT_FALSE(cached[9 * 24 + 3]);
    EXPECT_EQ(cell_centre(scene.canvas, 3, 9), (Rgba{68, 68, 68, 255}));

    // A frame with the same key draws from the stored list, not from the map.
    cached.assign(cached.size(), true);
    scene.canvas.clear(kWhite);
    scene.draw(level, Camera{0, 0}, MapLayer::Tops);
    EXPECT_EQ(cell_centre(scene.canvas, 3, 9), kWhite);
    EXPECT_EQ(level.sight_cache.size(), 1u);

    // Half a cell of camera movement keeps the window, a whole cell does not.
    scene.draw(level, Camera{32, 0}, MapLayer::Tops);
    EXPECT_EQ(level.sight_cache.size(), 1u);
    scene.draw(level, Camera{64, 0}, MapLayer::Tops);
    EXPECT_EQ(level.sight_cache.count(SightKey{3, 6, 1, 0, 24, 12}), 1u);

    // A new observer cell is a new entry; the old ones stay.
    level.observer_x = 4;
    scene.draw(level, Camera{0, 0}, MapLayer::Tops);
    EXPECT_EQ(level.sight_cache.count(SightKey{4, 6, 0, 0, 24, 12}), 1u);
    EXPECT_EQ(level.sight_cache.size(), 3u);
}

TEST(LevelView, DebugOutlinesBlockingCellsAndDrawsRaysOnlyWhenSightIsComputed) {
    Scene scene(kFogWidth, kFogHeight);
    ASSERT_TRUE(scene.painter.has_value());
    testing::ShownLevel level = long_room();
    const Rgba outline{204, 68, 17, 255};

    scene.canvas.clear(kBlack);
    scene.draw(level, Camera{0, 0}, MapLayer::Ground, true);
    EXPECT_EQ(scene.canvas.at(3 * 64, 4 * 64), outline);       // top wall, top-left corner
    EXPECT_EQ(scene.canvas.at(3 * 64 + 63, 8 * 64), outline);  // bottom wall, top-right corner
    EXPECT_NE(scene.canvas.at(3 * 64, 6 * 64), outline);       // floor: no outline

    // Every ray starts at the observer's centre, (3.5 * 64, 6.5 * 64).
    scene.canvas.clear(kBlack);
    scene.draw(level, Camera{0, 0}, MapLayer::Tops, true);
    const Rgba ray_start = scene.canvas.at(224, 416);
    EXPECT_GT(ray_start.g, 100);
    EXPECT_EQ(scene.canvas.at(3 * 64, 4 * 64), outline);

    scene.canvas.clear(kBlack);
    scene.draw(level, Camera{0, 0}, MapLayer::Tops, true);
    EXPECT_EQ(scene.canvas.at(224, 416), kBlack);
}

}  // namespace level_view_test
}  // namespace tolvane::presentation
