#include "view/sight.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/level_fixture.hpp"

namespace tolvane::view {
namespace sight_test {

using testing::carve;
using testing::set_kind;
using world::TileKind;

// One long room, interior x 2..20, y 5..7, watched from (3, 6). A 1408 by 640
// output makes a window of 24 columns by 12 rows from cell (0, 0).
testing::ShownLevel long_room() {
    testing::ShownLevel level;
    carve(level, 2, 5, 19, 3);
    level.observer_x = 3;
    level.observer_y = 6;
    return level;
}

constexpr ViewWindow kWindow{0, 0, 24, 12};

TEST(Sight, MarchesRaysAndStopsAtWalls) {
    testing::ShownLevel level = long_room();
    set_kind(level, 6, 6, TileKind::Wall);  // a pillar in line with the observer
    const ViewWindow window = view_window(Camera{0, 0}, 1408, 640);
    ASSERT_EQ(window, kWindow);
    const std::vector<bool>& sight = sight_list(level, level, window);
    ASSERT_EQ(sight.size(), 24u * 12u);
    const auto visible = [&](int x, int y) { return bool(sight[static_cast<std::size_t>(y * 24 + x)]); };
    EXPECT_TRUE(visible(3, 6));    // the observer's cell
    EXPECT_TRUE(visible(5, 6));    // in front of the pillar
    EXPECT_FALSE(visible(6, 6));   // the pillar: a blocking cell never sees itself
    EXPECT_FALSE(visible(9, 6));   // behind the pillar
    EXPECT_TRUE(visible(5, 5));    // diagonally, over open floor
    EXPECT_TRUE(visible(3, 7));
    EXPECT_FALSE(visible(3, 4));   // the top wall
    EXPECT_FALSE(visible(3, 3));   // rock behind it
    EXPECT_FALSE(visible(23, 6));  // rock beyond the right wall
}

TEST(Sight, WallsAndClosedDoorsBlockOpenDoorsAndRockDoNot) {
    struct Case {
        TileKind kind;
        bool blocks;
    };
    const Case cases[] = {
        {TileKind::Wall, true},      {TileKind::Door, true},  {TileKind::LockedDoor, true},
        {TileKind::OpenDoor, false}, {TileKind::Floor, false}, {TileKind::Rock, false},
        {TileKind::Rope, false},     {TileKind::Hoard, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blocks_sight(c.kind), c.blocks) << static_cast<int>(c.kind);
        // A door of that kind in the room's middle, between the observer and the far end.
        testing::ShownLevel level = long_room();
        set_kind(level, 8, 6, c.kind);
        EXPECT_EQ(cell_blocks_sight(level, 8, 6), c.blocks);
        EXPECT_EQ(cell_visible(level, 3, 6, 12, 6), !c.blocks) << static_cast<int>(c.kind);
    }
    // Off the map is rock: it stops no ray by itself.
    EXPECT_FALSE(cell_blocks_sight(world::Level{}, -1, 5));
}

TEST(Sight, IsWorkedOutOnAMissAndReusedWhileTheKeyHolds) {
    testing::ShownLevel level = long_room();
    const std::vector<bool>& first = sight_list(level, level, kWindow);
    ASSERT_EQ(level.sight_cache.size(), 1u);
    ASSERT_EQ(level.sight_cache.count(SightKey{3, 6, 0, 0, 24, 12}), 1u);
    EXPECT_EQ(&first, &level.sight_cache.at(SightKey{3, 6, 0, 0, 24, 12}));

    // The same key answers from the stored list, not from the map.
    level.sight_cache.begin()->second.assign(24 * 12, true);
    EXPECT_TRUE(sight_list(level, level, kWindow)[9 * 24 + 3]);
    EXPECT_EQ(level.sight_cache.size(), 1u);

    // Another window or another observer cell is another entry; the old ones stay.
    (void)sight_list(level, level, ViewWindow{1, 0, 24, 12});
    level.observer_x = 4;
    const std::vector<bool>& moved = sight_list(level, level, kWindow);
    EXPECT_EQ(level.sight_cache.size(), 3u);
    EXPECT_FALSE(moved[9 * 24 + 3]);
    EXPECT_TRUE(moved[6 * 24 + 4]);
}

// Records what the march tells a watcher.
struct Recorder final : RayWatcher {
    std::vector<std::pair<float, float>> rays;
    std::vector<std::pair<float, float>> samples;
    void ray_started(float dx, float dy) override { rays.emplace_back(dx, dy); }
    void sampled(float x, float y) override { samples.emplace_back(x, y); }
};

TEST(Sight, AWatcherSeesEveryRayOfAMissAndNothingOfAHit) {
    testing::ShownLevel level = long_room();
    Recorder recorder;
    (void)sight_list(level, level, ViewWindow{2, 5, 3, 2}, &recorder);
    // Six cells, one of them the observer's own, which needs no ray.
    EXPECT_EQ(recorder.rays.size(), 5u);
    ASSERT_FALSE(recorder.samples.empty());
    EXPECT_EQ(recorder.samples.front(), std::make_pair(3.5f, 6.5f));  // every ray starts at the centre

    // The ray to (4, 6) goes straight right: one sample at the start, then one
    // step of 0.5 + 0.1 lands in the target cell.
    Recorder straight;
    EXPECT_TRUE(cell_visible(level, 3, 6, 4, 6, &straight));
    EXPECT_EQ(straight.rays, (std::vector<std::pair<float, float>>{{1.0f, 0.0f}}));
    EXPECT_EQ(straight.samples, (std::vector<std::pair<float, float>>{{3.5f, 6.5f}}));

    Recorder again;
    (void)sight_list(level, level, ViewWindow{2, 5, 3, 2}, &again);
    EXPECT_TRUE(again.rays.empty());
    EXPECT_TRUE(again.samples.empty());
}

TEST(Sight, EmptyAndNegativeWindowsGiveEmptyLists) {
    testing::ShownLevel level = long_room();
    EXPECT_TRUE(sight_list(level, level, ViewWindow{0, 0, 0, 12}).empty());
    EXPECT_TRUE(sight_list(level, level, ViewWindow{0, 0, -3, 12}).empty());
}

}  // namespace sight_test
}  // namespace tolvane::view
