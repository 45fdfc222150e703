/*
 * Checks how a fighter and its VisualState become screen geometry: the sprite rectangle, the
 * sprite for a drawing pass, the shots of effects and the row of health pips. Expected numbers are
 * worked out from 64 pixel cells: the cell is multiplied by 64, the visual offset added and the
 * camera subtracted. Apart from the plain rectangle checks, the tests take their fighter from one
 * helper, so positions start from the same cell and only the pose, health or camera moves them.
 */
#include "view/fighter_pose.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tolvane::view {
namespace fighter_pose_test {

using world::Fighter;

// The fighters below stand on cell (2, 2), whose square is at (128, 128) with
// the camera at (0, 0).
Fighter fighter_at_2_2(std::int32_t max_health, std::int32_t health, std::uint8_t tile) {
    // The remaining fields keep their defaults; the tests below depend only on the cell, the two
    // health numbers and the tile.
    Fighter fighter;
    fighter.x = 2;
    fighter.y = 2;
    fighter.max_health = max_health;
    fighter.health = health;
    fighter.tile = tile;
    return fighter;
}

// Left is 2 * 64 + 5 - 10 = 123 and top is 3 * 64 - 7 - 20 = 165. The stretch is added to the 64
// pixel size, so 4 and -2 give 68 by 62, and it does not shift the corner.
TEST(FighterPose, SpriteRectIsTheCellPlusOffsetMinusCamera) {
    Fighter f;
    f.x = 2;
    f.y = 3;
    VisualState visual;
    visual.offset_x = 5;
    visual.offset_y = -7;
    visual.stretch_w = 4;
    visual.stretch_h = -2;
    EXPECT_EQ(sprite_rect(f, visual, 10, 20), (ScreenRect{123, 165, 68, 62}));
}

TEST(FighterPose, SpriteRectWrapsForFightersFarOffTheMap) {
    Fighter f;
    f.x = 0x40000000;  // times 64 is 2^36: wraps to 0
    // A cell above the map keeps its negative position, -64, and is not clamped to the edge.
    f.y = -1;
    EXPECT_EQ(sprite_rect(f, VisualState{}, 0, 0), (ScreenRect{0, -64, 64, 64}));
}

struct SpriteCase {
    const char* name;
    std::int32_t health;
    std::uint8_t tile;
    bool facing_left;
    std::int32_t offset_x, offset_y, stretch_w;
    FighterPass pass;
    bool selected;
    // Empty when the pass draws nothing for this fighter.
    std::optional<FighterSprite> expected;
};

TEST(FighterPose, EachFighterShowsInItsPassWithItsTileAndMarks) {
    using P = FighterPass;
    constexpr ScreenRect cell{128, 128, 64, 64};
    // In the expected sprites the four flags after the tile are set, in order, for a dead, a
    // mirrored, a living and a selected fighter. Slime tiles and the like move on by one when dead
    // (16 to 17, 22 to 23), while tile 3 stays. Tile 35 yields nothing in either pass, even when
    // selected. In the offset row only the second rectangle moves: 128 + 10, 128 - 16 and a width
    // of 64 + 16.
    const SpriteCase cases[] = {
        {"alive, alive pass", 4, 16, false, 0, 0, 0, P::Alive, false,
         FighterSprite{cell, cell, 16, false, false, true, false}},
        {"alive, mirrored", 4, 16, true, 0, 0, 0, P::Alive, false,
         FighterSprite{cell, cell, 16, false, true, true, false}},
        {"alive, dead pass", 4, 16, false, 0, 0, 0, P::Dead, false, std::nullopt},
        {"dead slime, its fallen tile", 0, 16, false, 0, 0, 0, P::Dead, false,
         FighterSprite{cell, cell, 17, true, false, false, false}},
        {"dead, mirrored", 0, 22, true, 0, 0, 0, P::Dead, false,
         FighterSprite{cell, cell, 23, true, true, false, false}},
        {"below zero is dead", -3, 18, false, 0, 0, 0, P::Dead, false,
         FighterSprite{cell, cell, 19, true, false, false, false}},
        {"dead, alive pass", 0, 16, false, 0, 0, 0, P::Alive, false, std::nullopt},
        {"dead astronaut keeps its tile", 0, 3, false, 0, 0, 0, P::Dead, false,
         FighterSprite{cell, cell, 3, true, false, false, false}},
        {"offset and stretched sprite, the cell stays", 4, 16, false, 10, -16, 16, P::Alive, false,
         FighterSprite{cell, ScreenRect{138, 112, 80, 64}, 16, false, false, true, false}},
        {"selected", 4, 16, false, 0, -16, 0, P::Alive, true,
         FighterSprite{cell, ScreenRect{128, 112, 64, 64}, 16, false, false, true, true}},
        {"no picture", 4, 35, false, 0, 0, 0, P::Alive, true, std::nullopt},
        {"no picture, dead", 0, 35, false, 0, 0, 0, P::Dead, true, std::nullopt},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The maximum stays at 4 throughout, so whether the fighter counts as dead rests on its
        // health alone: 0 and -3 do, 4 does not.
        const Fighter fighter = fighter_at_2_2(4, c.health, c.tile);
        VisualState visual;
        visual.facing_left = c.facing_left;
        visual.offset_x = c.offset_x;
        visual.offset_y = c.offset_y;
        visual.stretch_w = c.stretch_w;
        EXPECT_EQ(fighter_sprite(fighter, visual, Camera{0, 0}, c.pass, c.selected), c.expected);
    }
    // The camera moves the cell and the sprite alike.
    const auto moved = fighter_sprite(fighter_at_2_2(4, 4, 16), VisualState{}, Camera{100, -20}, P::Alive, false);
    // Reading through an empty optional is undefined, so the test has to stop here if no sprite
    // came back.
    ASSERT_TRUE(moved.has_value());
    // 128 - 100 = 28 across and 128 + 20 = 148 down.
    EXPECT_EQ(moved->cell, (ScreenRect{28, 148, 64, 64}));
    EXPECT_EQ(moved->rect, (ScreenRect{28, 148, 64, 64}));
}

TEST(FighterPose, EffectsSitOnTheFighterAndFadeWithTheirLifetime) {
    const Fighter fighter = fighter_at_2_2(5, 5, 3);
    VisualState visual;
    visual.offset_x = 2;
    visual.offset_y = -16;
    // At (128 + 4 + 2 - 8, 128 - 20 - 16 - 4); 0.5 of the lifetime is alpha int(127.5).
    const Effect hit{0.0, 4, -20, 0.75f, 0.5f, 34, true};
    EXPECT_EQ(effect_shot(fighter, visual, hit, Camera{8, 4}), (EffectShot{126, 88, 127, 34, true, 0.0}));
    // The angle is handed through, and alpha follows the fifth value alone: 0.2 beside a full 1.0
    // still gives 255. The place is 128 - 64 + 2 = 66 and 128 - 16 = 112.
    const Effect beam{90.0, -64, 0, 0.2f, 1.0f, 32, false};
    EXPECT_EQ(effect_shot(fighter, visual, beam, Camera{0, 0}), (EffectShot{66, 112, 255, 32, false, 90.0}));
    // Lifetimes out of range are clamped rather than wrapped.
    const Effect over{0.0, 0, 0, 1.0f, 2.0f, 33, true};
    // Unclamped, 2.0 would give 510, more than full opacity.
    EXPECT_EQ(effect_shot(fighter, visual, over, Camera{}).alpha, 255);
    const Effect under{0.0, 0, 0, 1.0f, -0.5f, 33, true};
    EXPECT_EQ(effect_shot(fighter, visual, under, Camera{}).alpha, 0);
}

struct PipCase {
    std::int32_t max_health, health;
    std::int32_t offset_x, offset_y;
    std::int32_t first_left, step, width, top;  // worked out by hand
    HealthBand lit;                             // the band of the pips below the health
};

TEST(FighterPose, HealthPipsAreSpacedAndBandedByWhatIsLeft) {
    using B = HealthBand;
    // The lit band follows the thirds of the maximum, cut to whole numbers: with ten pips 10 / 3 =
    // 3 and 20 / 3 = 6, so 3 is low, 4 and 6 are middle and 7 is high. For a single pip both
    // thirds are 0, which makes a health of 1 high. The top is 10 pixels above the sprite's, so an
    // offset of -16 turns 118 into 102.
    const PipCase cases[] = {
        // Ten pips 7 px apart and 6 px wide, starting 3 px left of the cell.
        {10, 3, 0, 0, 125, 7, 6, 118, B::Low},
        {10, 4, 0, 0, 125, 7, 6, 118, B::Middle},
        {10, 6, 0, 0, 125, 7, 6, 118, B::Middle},
        {10, 7, 0, -16, 125, 7, 6, 102, B::High},
        // Five pips: step (15 + 44) / 5 = 11, width 11 + 1 - 4 = 8, base + 1, centred by 4.
        {5, 5, 5, 0, 138, 11, 8, 118, B::High},
        {5, 1, 0, 0, 133, 11, 8, 118, B::Low},
        // Nine pips of a corpse, all spent: step 71 / 9 = 7, centred by 0.
        {9, 0, 0, 0, 128, 7, 6, 118, B::Spent},
        // One pip: step 47, width 43, at the cell + 2 + 8.
        {1, 1, 0, 0, 138, 47, 43, 118, B::High},
        // Thirty pips: step (90 + 44) / 30 = 4, width 4 + 3 - 4 = 3, centred by (64 - 120) / 2 = -28.
        {30, 10, 0, 0, 100, 4, 3, 118, B::Low},
    };
    for (const PipCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "max " << c.max_health << " health " << c.health);
        const Fighter fighter = fighter_at_2_2(c.max_health, c.health, 16);
        VisualState visual;
        visual.offset_x = c.offset_x;
        visual.offset_y = c.offset_y;
        const HealthPips pips(fighter, visual, Camera{0, 0});
        // The loop below indexes up to the maximum, so a wrong count must end the test first.
        ASSERT_EQ(pips.count(), c.max_health);
        for (std::int32_t i = 0; i < c.max_health; ++i) {
            SCOPED_TRACE(::testing::Message() << "pip " << i);
            const std::int32_t left = c.first_left + i * c.step;
            // The second rectangle is a border one pixel wider on each side. Ten pips are 7 apart
            // with borders 8 wide, so neighbouring borders share one pixel column.
            const HealthPip expected{ScreenRect{left, c.top, c.width, 8},
                                     ScreenRect{left - 1, c.top - 1, c.width + 2, 10},
                                     i < c.health ? c.lit : B::Spent};
            EXPECT_EQ(pips[i], expected);
        }
    }
}

TEST(FighterPose, AFighterWithoutMaximumHealthShowsNoPips) {
    for (const std::int32_t max : {0, -4}) {
        // The health of 1 shows that the maximum decides the count. The pip spacing divides by the
        // maximum, so zero needs this early way out.
        EXPECT_EQ(HealthPips(fighter_at_2_2(max, 1, 16), VisualState{}, Camera{}).count(), 0) << max;
    }
}

TEST(FighterPose, PipsFollowTheCamera) {
    const HealthPips pips(fighter_at_2_2(10, 10, 16), VisualState{}, Camera{-10, 30});
    // Ten pips start at 125 and 118 with the camera at the origin; 125 + 10 = 135 and 118 - 30 =
    // 88.
    EXPECT_EQ(pips[0].fill, (ScreenRect{135, 88, 6, 8}));
}

}  // namespace fighter_pose_test
}  // namespace tolvane::view
