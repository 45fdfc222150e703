#include "view/fighter_animation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvane::view {
namespace fighter_animation_test {

using world::Fighter;

// ---------------------------------------------------------------- animation
// The expected numbers below were worked out by hand in single precision.

// A fighter and its pose, animated together.
struct Walker {
    Fighter fighter;
    VisualState visual;
};

void animate(Walker& w, float dt, bool on_rope) { tolvane::view::animate(w.fighter, w.visual, dt, on_rope); }

Walker walker(std::int32_t from_x, std::int32_t x, float move_timer) {
    Walker f;
    f.fighter.x = x;
    f.fighter.y = 5;
    f.fighter.health = 3;
    f.visual.from_x = from_x;
    f.visual.from_y = 5;
    f.visual.move_timer = move_timer;
    return f;
}

struct Pose {
    std::int32_t offset_x, offset_y, stretch_w, stretch_h;
};

void expect_pose(const Walker& f, Pose pose) {
    EXPECT_EQ(f.visual.offset_x, pose.offset_x);
    EXPECT_EQ(f.visual.offset_y, pose.offset_y);
    EXPECT_EQ(f.visual.stretch_w, pose.stretch_w);
    EXPECT_EQ(f.visual.stretch_h, pose.stretch_h);
}

TEST(FighterAnimation, HopIsHighestHalfwayThroughAStep) {
    // 0.075 s of a 0.15 s step: t = 0.5, s = 1.05. Width int(67.2) - 64 = 3,
    // height int(60.95) - 64 = -4; x = -32 + 3/-2 = -33; y = 0 + (-4)/-2 -
    // int(19.2) - 16 (lift) = -33.
    Walker f = walker(4, 5, 1.0f);
    animate(f, 0.075f, false);
    EXPECT_EQ(f.visual.move_timer, 0.5f);
    expect_pose(f, {-33, -33, 3, -4});
}

TEST(FighterAnimation, TimerAboveOneHoldsTheSpriteAtTheOldCellThenSlides) {
    Walker f = walker(4, 5, 1.5f);
    animate(f, 0.0375f, false);  // 1.25: still waiting
    expect_pose(f, {-64, -16, 0, 0});
    animate(f, 0.0375f, false);  // 1.0: about to leave
    expect_pose(f, {-64, -16, 0, 0});
    animate(f, 0.075f, false);  // 0.5: halfway, as a step that started at 1.0
    expect_pose(f, {-33, -33, 3, -4});
    animate(f, 1.0f, false);  // past the end: settled on the new cell
    EXPECT_EQ(f.visual.move_timer, 0.0f);
    expect_pose(f, {0, -16, 0, 0});
    EXPECT_EQ(f.visual.from_x, 4) << "the start cell is forgotten one frame later";
    animate(f, 0.01f, false);
    EXPECT_EQ(f.visual.from_x, 5);
    expect_pose(f, {0, -16, 0, 0});
}

TEST(FighterAnimation, IncapacitatedFightersAreNotLifted) {
    Walker f = walker(5, 5, 0.0f);
    f.fighter.health = 0;
    f.visual.offset_x = 9;
    f.visual.stretch_h = 9;
    animate(f, 0.016f, false);
    expect_pose(f, {0, 0, 0, 0});
}

TEST(FighterAnimation, HoveringFighterGlidesWithoutHopAndBobs) {
    // A hover step takes 0.3 s: 0.15 s is half. The slide from two cells away
    // is int(-2 * 0.5 * 64) = -64; the stretch is left alone. The bob after
    // 0.15 s is int((cos 0.6 - 1) * 8) = int(-1.397) = -1.
    Walker f = walker(3, 5, 1.0f);
    f.fighter.hovers = true;
    f.visual.stretch_w = 2;
    animate(f, 0.15f, false);
    EXPECT_EQ(f.visual.move_timer, 0.5f);
    EXPECT_EQ(f.visual.bob_phase, 0.15f);
    expect_pose(f, {-64, -17, 2, 0});
}

TEST(FighterAnimation, BobReachesSixteenPixelsAtHalfPeriod) {
    Walker f = walker(5, 5, 0.0f);
    f.fighter.hovers = true;
    f.visual.bob_phase = 0.785398185f;  // pi / 4 in single precision: cos(4 * phase) = -1
    animate(f, 0.0f, false);
    expect_pose(f, {0, -32, 0, 0});
}

TEST(FighterAnimation, IncapacitatedHoveringFighterSettlesWithinHalfASecond) {
    Walker f = walker(5, 5, 0.0f);
    f.fighter.hovers = true;
    f.fighter.health = 0;
    f.visual.bob_phase = 0.785398185f;
    animate(f, 0.25f, false);  // settle 0.5: half of the -16 bob, no lift
    EXPECT_EQ(f.visual.settle, 0.5f);
    EXPECT_EQ(f.visual.bob_phase, 0.785398185f) << "a corpse does not bob on";
    expect_pose(f, {0, -8, 0, 0});
    animate(f, 0.25f, false);
    EXPECT_EQ(f.visual.settle, 1.0f);
    expect_pose(f, {0, 0, 0, 0});
    animate(f, 0.25f, false);
    EXPECT_EQ(f.visual.settle, 1.0f);
}

TEST(FighterAnimation, RopeShrinksTheSpriteAboutItsCentre) {
    // t = 0.25, scale = sqrt(0.25) = 0.5; s = 1.0375 gives stretch (2, -3),
    // offsets (-16 + 2/-2, 0 + (-3)/-2 - int(14.4) - 16) = (-17, -29).
    // Width: new = 66 * 0.5 - 64 = -31, x += int(16.5) = 16.
    // Height: new = 61 * 0.5 - 64 = -33.5, y += int(15.25) = 15, stretch int(-33.5) = -33.
    Walker f = walker(4, 5, 0.25f);
    animate(f, 0.0f, true);
    expect_pose(f, {-1, -14, -31, -33});
}

TEST(FighterAnimation, FinishedClimbLeavesNothingToDraw) {
    Walker f = walker(5, 5, 0.0f);
    animate(f, 0.016f, true);
    // scale 0: each stretch becomes -64 and each offset moves by 32.
    expect_pose(f, {32, 16, -64, -64});
}

TEST(FighterAnimation, RopeStepIsSlower) {
    Walker f = walker(4, 5, 1.0f);
    animate(f, 0.175f, true);
    EXPECT_EQ(f.visual.move_timer, 0.5f);
}

TEST(FighterAnimation, EffectsAgeAndThoseAtZeroAreRemovedKeepingOrder) {
    Walker f = walker(5, 5, 0.0f);
    f.visual.effects = {
        Effect{0.0, 0, 0, 0.5f, 1.0f, 33, true},
        Effect{0.0, 0, 0, 0.25f, 1.0f, 34, true},  // exactly 0 after 0.25 s
        Effect{90.0, 0, 0, 1.0f, 1.0f, 32, false},
        Effect{0.0, 0, 0, 0.125f, 1.0f, 34, true},  // below 0
    };
    animate(f, 0.25f, false);
    ASSERT_EQ(f.visual.effects.size(), 2u);
    EXPECT_EQ(f.visual.effects[0].tile, 33);
    EXPECT_EQ(f.visual.effects[0].remaining, 0.5f);
    EXPECT_EQ(f.visual.effects[1].tile, 32);
    EXPECT_EQ(f.visual.effects[1].remaining, 0.75f);
}

TEST(FighterAnimation, NonFiniteFrameTimesEndTheMoveAndTheEffects) {
    for (const float dt : {INFINITY, NAN}) {
        Walker f = walker(4, 5, 1.0f);
        f.visual.effects.push_back(Effect{0.0, 0, 0, 0.5f, 1.0f, 33, true});
        animate(f, dt, false);
        EXPECT_EQ(f.visual.move_timer, 0.0f) << dt;
        EXPECT_TRUE(f.visual.effects.empty()) << dt;
        expect_pose(f, {0, -16, 0, 0});
    }
}

}  // namespace fighter_animation_test
}  // namespace tolvane::view
