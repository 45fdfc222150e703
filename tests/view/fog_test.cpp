#include "view/fog.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/level_fixture.hpp"

namespace tolvane::view {
namespace fog_test {

TEST(Fog, ValueOfACellFollowsDarknessSeenAndDistance) {
    struct Case {
        FogSetting setting;
        std::int32_t x, y;
        bool seen;
        FogValue expected;
    };
    // Distances 5 (a 3-4-5 triangle), 3 and 6 against radii 7 and 5.5:
    // 255 * (5/7)^2 = 130.1, 255 * (3/5.5)^2 = 75.9, beyond the radius 255.
    const Case cases[] = {
        {{10, 10, false, false}, 40, 40, true, {FogTone::Clear, 0}},
        {{10, 10, false, false}, 40, 40, false, {FogTone::Grey, 255}},
        {{10, 10, true, false}, 13, 14, true, {FogTone::Dark, 130}},
        {{10, 10, true, true}, 13, 10, true, {FogTone::Dark, 75}},
        {{10, 10, true, false}, 10, 10, true, {FogTone::Dark, 0}},
        {{10, 10, true, true}, 16, 10, true, {FogTone::Dark, 255}},
        {{10, 10, true, false}, 10, 10, false, {FogTone::Dark, 255}},
        // 255 * (1/7)^2 = 5.2 one cell away; 255 * (6/7)^2 = 187.3 six away.
        {{10, 10, true, false}, 11, 10, true, {FogTone::Dark, 5}},
        {{10, 10, true, false}, 10, 4, true, {FogTone::Dark, 187}},
    };
    for (const Case& c : cases) {
        const FogValue got = fog_value(c.setting, c.x, c.y, c.seen);
        EXPECT_EQ(got, c.expected) << "cell (" << c.x << ", " << c.y << ") alpha " << int(got.alpha);
    }
}

TEST(Fog, DarknessAndDepthFollowTheLevelIndex) {
    EXPECT_FALSE(level_is_dark(0));
    EXPECT_TRUE(level_is_dark(1));
    EXPECT_TRUE(level_is_dark(3));
    EXPECT_FALSE(level_is_deep(2));
    EXPECT_TRUE(level_is_deep(3));
}

TEST(Fog, ACellIsSeenWhenAVisibleCellLiesBelowItOrBesideThat) {
    // A window of 5 columns by 5 rows with only (2, 2) visible: it lights its
    // own row and the two rows above it, one column to each side.
    const ViewWindow window{0, 0, 5, 5};
    std::vector<bool> sight(25, false);
    sight[2 * 5 + 2] = true;
    const char* const expected[] = {
        ".###.",
        ".###.",
        ".###.",
        ".....",
        ".....",
    };
    for (std::int32_t row = 0; row < 5; ++row) {
        for (std::int32_t column = 0; column < 5; ++column) {
            EXPECT_EQ(fog_cell_seen(sight, window, column, row), expected[row][column] == '#')
                << "column " << column << " row " << row;
        }
    }
    // A visible cell on the window's edge lights nothing beyond it.
    std::vector<bool> corner(25, false);
    corner[0] = true;
    EXPECT_TRUE(fog_cell_seen(corner, window, 1, 0));
    EXPECT_FALSE(fog_cell_seen(corner, window, 2, 0));
    EXPECT_FALSE(fog_cell_seen(corner, window, 0, 1));
}

// What the player can point at is what the drawing leaves uncovered: on the
// dark levels a seen cell at or past the darkness radius is drawn fully dark.
TEST(Fog, CellShownFollowsTheFogAndTheDarknessRadius) {
    world::Level level;
    testing::carve(level, 60, 60, 20, 3);  // a long hall, interior x 60..79 on rows 60..62
    LevelScene scene;
    scene.observer_x = 60;
    scene.observer_y = 61;
    const ViewWindow window = view_window(Camera{60 * 64 - 64, 60 * 64 - 128}, 1600, 600);
    struct Case {
        std::int32_t x;
        bool darkness, deep, shown;
    };
    const Case cases[] = {
        {66, false, false, true}, {75, false, false, true},   // light: every seen cell
        {66, true, false, true},  {67, true, false, false},   // radius 7
        {65, true, true, true},   {66, true, true, false},    // radius 5.5 at the bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell_shown(level, scene, window, c.x, 61, c.darkness, c.deep), c.shown)
            << c.x << (c.darkness ? " dark" : " light") << (c.deep ? " deep" : "");
    }
    EXPECT_FALSE(cell_shown(level, scene, window, 90, 61, false, false));  // beyond the window
    // Working out what is shown stores the sight list as a frame would.
    EXPECT_EQ(scene.sight_cache.size(), 1u);
}

}  // namespace fog_test
}  // namespace tolvane::view
