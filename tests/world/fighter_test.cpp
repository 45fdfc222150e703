#include "world/fighter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane {
namespace {

TEST(FighterName, DisplayTexts) {
    struct Case {
        FighterName name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {FighterKind::Astronaut, "Astronaut"},
        {FighterKind::Dummy, "Dummy"},
        {FighterKind::Slime, "Slime"},
        {FighterKind::Roach, "Roach"},
        {FighterKind::RockMan, "Rock Man"},
        {FighterKind::SuperiorMetalBeing, "Superior Metal Being"},
        {FighterName::custom("Zed the Bold"), "Zed the Bold"},
        {FighterName::custom(""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(display_name(c.name), c.text);
}

TEST(FighterName, CopiesAreDeepAndCompareByKindAndText) {
    FighterName copy;
    {
        const FighterName original = FighterName::custom("Ada");
        copy = original;
        FighterName constructed(original);
        EXPECT_EQ(constructed, original);
    }
    // The original's text is gone; the copy still owns its own.
    EXPECT_EQ(display_name(copy), "Ada");
    EXPECT_EQ(copy, FighterName::custom("Ada"));
    EXPECT_NE(copy, FighterName::custom("Eve"));
    EXPECT_NE(FighterName(FighterKind::Slime), FighterName(FighterKind::Roach));
    EXPECT_NE(FighterName::custom("Slime"), FighterName(FighterKind::Slime));
}

TEST(Stat, DisplayTextsAndStoredTags) {
    EXPECT_STREQ(stat_display_text(Stat::Arm), "Arm");
    EXPECT_STREQ(stat_display_text(Stat::Leg), "Leg");
    EXPECT_STREQ(stat_display_text(Stat::Finger), "Finger");
    EXPECT_EQ(stat_from_tag(0), Stat::Arm);
    EXPECT_EQ(stat_from_tag(1), Stat::Leg);
    EXPECT_EQ(stat_from_tag(2), Stat::Finger);
    EXPECT_EQ(stat_from_tag(77), Stat::Finger);
}

TEST(KindsTable, RowsHoldTheStartingStatistics) {
    struct Row {
        FighterTemplate fighter;
        FighterKind kind;
        int health, arm, leg, finger, treasure;
        bool hovers;
        int tile, dead;
        Behaviour behaviour;
    };
    const std::vector<Row> rows = {
        {astronaut_template(),
         FighterKind::Astronaut,
         5,
         10,
         10,
         10,
         0,
         false,
         3,
         3,
         {BehaviourKind::Player, false, 0.0f, 0}},
        {slime_template(),
         FighterKind::Slime,
         4,
         12,
         8,
         1,
         0,
         false,
         16,
         17,
         {BehaviourKind::Retaliate, false, 0.0f, 0}},
        {roach_template(),
         FighterKind::Roach,
         3,
         10,
         13,
         8,
         0,
         false,
         18,
         19,
         {BehaviourKind::Wander, false, 0.0f, 0}},
        {rock_man_template(),
         FighterKind::RockMan,
         7,
         10,
         14,
         5,
         0,
         false,
         20,
         21,
         {BehaviourKind::Hunt, false, 4.0f, 0}},
        {superior_metal_being_template(),
         FighterKind::SuperiorMetalBeing,
         9,
         16,
         15,
         1,
         6,
         true,
         22,
         23,
         {BehaviourKind::Beam, false, 0.0f, 4}},
    };
    for (const auto& r : rows) {
        const FighterTemplate& t = r.fighter;
        SCOPED_TRACE(display_name(t.name));
        EXPECT_EQ(t.name.kind(), r.kind);
        EXPECT_EQ(t.max_health, r.health);
        EXPECT_EQ(t.health, r.health);
        EXPECT_EQ(t.arm, r.arm);
        EXPECT_EQ(t.leg, r.leg);
        EXPECT_EQ(t.finger, r.finger);
        EXPECT_EQ(t.treasure, r.treasure);
        EXPECT_EQ(t.hovers, r.hovers);
        EXPECT_EQ(t.tile, r.tile);
        EXPECT_EQ(dead_tile(t.tile), r.dead);
        EXPECT_EQ(t.behaviour, r.behaviour);
        // The placeholder is found by its all-ones numbers; no real kind has them.
        EXPECT_FALSE(t.max_health == 1 && t.health == 1 && t.arm == 1 && t.leg == 1 &&
                     t.finger == 1);
    }
}

TEST(KindsTable, DeadTileOnlyShiftsTheFourEnemySprites) {
    const std::pair<int, int> cases[] = {{16, 17}, {18, 19}, {20, 21}, {22, 23},  {3, 3},
                                         {17, 17}, {35, 35}, {0, 0},   {255, 255}};
    for (const auto& [alive, dead] : cases) {
        EXPECT_EQ(dead_tile(static_cast<std::uint8_t>(alive)), dead) << alive;
    }
}

TEST(Fighter, DummyIsTheAllOnesPlaceholderWithoutSprite) {
    const Fighter dummy = dummy_fighter();
    EXPECT_EQ(dummy.id, 0u);
    EXPECT_EQ(dummy.name, FighterName(FighterKind::Dummy));
    EXPECT_EQ(dummy.max_health, 1);
    EXPECT_EQ(dummy.health, 1);
    EXPECT_EQ(dummy.arm, 1);
    EXPECT_EQ(dummy.leg, 1);
    EXPECT_EQ(dummy.finger, 1);
    EXPECT_EQ(dummy.treasure, 0);
    EXPECT_FALSE(dummy.hovers);
    EXPECT_FALSE(dummy.retaliation);
    EXPECT_FALSE(dummy.training);
    EXPECT_EQ(dummy.tile, 35);
    EXPECT_EQ(dummy.x, 0);
    EXPECT_EQ(dummy.y, 0);
    EXPECT_EQ(dummy.visual, VisualState{});
}

TEST(Fighter, FromTemplateNumbersFightersByListLengthAndTrainsOnlyThePlayer) {
    FighterTemplate player = astronaut_template();
    player.x = 64;
    player.y = 63;
    FighterTemplate being = superior_metal_being_template();
    being.x = 70;
    being.y = 50;

    std::vector<Fighter> fighters;
    from_template(fighters, player, true);
    from_template(fighters, being, false);
    from_template(fighters, slime_template(), false);
    ASSERT_EQ(fighters.size(), 3u);
    for (std::size_t i = 0; i < fighters.size(); ++i) EXPECT_EQ(fighters[i].id, i);

    EXPECT_EQ(fighters[0].training, Training{});
    EXPECT_FALSE(fighters[1].training);
    EXPECT_FALSE(fighters[2].training);

    const Fighter& b = fighters[1];
    EXPECT_EQ(b.name, FighterName(FighterKind::SuperiorMetalBeing));
    EXPECT_EQ(b.x, 70);
    EXPECT_EQ(b.y, 50);
    EXPECT_EQ(b.max_health, 9);
    EXPECT_EQ(b.health, 9);
    EXPECT_EQ(b.arm, 16);
    EXPECT_EQ(b.leg, 15);
    EXPECT_EQ(b.finger, 1);
    EXPECT_EQ(b.treasure, 6);
    EXPECT_TRUE(b.hovers);
    EXPECT_EQ(b.tile, 22);
    EXPECT_FALSE(b.retaliation);
    EXPECT_EQ(b.visual, VisualState{});
}

TEST(Fighter, SameStateComparesRulesFieldsAndIgnoresTheVisualState) {
    std::vector<Fighter> fighters;
    from_template(fighters, astronaut_template(), true);
    const Fighter a = fighters[0];

    Fighter animated = a;
    animated.visual.move_timer = 1.5f;
    animated.visual.effects.push_back(Effect{});
    EXPECT_TRUE(a.same_state(animated));

    Fighter trained = a;
    trained.training->leg = 0.25f;
    EXPECT_FALSE(a.same_state(trained));

    Fighter struck = a;
    struck.retaliation = std::make_pair(1, 0);
    EXPECT_FALSE(a.same_state(struck));

    Fighter rich = a;
    rich.treasure = 1;
    EXPECT_FALSE(a.same_state(rich));
}

TEST(Fighter, SpriteRectIsTheCellPlusOffsetMinusCamera) {
    Fighter f;
    f.x = 2;
    f.y = 3;
    f.visual.offset_x = 5;
    f.visual.offset_y = -7;
    f.visual.stretch_w = 4;
    f.visual.stretch_h = -2;
    EXPECT_EQ(sprite_rect(f, 10, 20), (ScreenRect{123, 165, 68, 62}));
}

// ---------------------------------------------------------------- animation
// The expected numbers below were worked out by hand in single precision.

Fighter walker(std::int32_t from_x, std::int32_t x, float move_timer) {
    Fighter f;
    f.x = x;
    f.y = 5;
    f.health = 3;
    f.visual.from_x = from_x;
    f.visual.from_y = 5;
    f.visual.move_timer = move_timer;
    return f;
}

struct Pose {
    std::int32_t offset_x, offset_y, stretch_w, stretch_h;
};

void expect_pose(const Fighter& f, Pose pose) {
    EXPECT_EQ(f.visual.offset_x, pose.offset_x);
    EXPECT_EQ(f.visual.offset_y, pose.offset_y);
    EXPECT_EQ(f.visual.stretch_w, pose.stretch_w);
    EXPECT_EQ(f.visual.stretch_h, pose.stretch_h);
}

TEST(Animate, HopIsHighestHalfwayThroughAStep) {
    // 0.075 s of a 0.15 s step: t = 0.5, s = 1.05. Width int(67.2) - 64 = 3,
    // height int(60.95) - 64 = -4; x = -32 + 3/-2 = -33; y = 0 + (-4)/-2 -
    // int(19.2) - 16 (lift) = -33.
    const Fighter f = walker(4, 5, 1.0f);
    animate(f, 0.075f, false);
    EXPECT_EQ(f.visual.move_timer, 0.5f);
    expect_pose(f, {-33, -33, 3, -4});
}

TEST(Animate, TimerAboveOneHoldsTheSpriteAtTheOldCellThenSlides) {
    const Fighter f = walker(4, 5, 1.5f);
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

TEST(Animate, IncapacitatedFightersAreNotLifted) {
    Fighter f = walker(5, 5, 0.0f);
    f.health = 0;
    f.visual.offset_x = 9;
    f.visual.stretch_h = 9;
    animate(f, 0.016f, false);
    expect_pose(f, {0, 0, 0, 0});
}

TEST(Animate, HoveringFighterGlidesWithoutHopAndBobs) {
    // A hover step takes 0.3 s: 0.15 s is half. The slide from two cells away
    // is int(-2 * 0.5 * 64) = -64; the stretch is left alone. The bob after
    // 0.15 s is int((cos 0.6 - 1) * 8) = int(-1.397) = -1.
    Fighter f = walker(3, 5, 1.0f);
    f.hovers = true;
    f.visual.stretch_w = 2;
    animate(f, 0.15f, false);
    EXPECT_EQ(f.visual.move_timer, 0.5f);
    EXPECT_EQ(f.visual.bob_phase, 0.15f);
    expect_pose(f, {-64, -17, 2, 0});
}

TEST(Animate, BobReachesSixteenPixelsAtHalfPeriod) {
    Fighter f = walker(5, 5, 0.0f);
    f.hovers = true;
    f.visual.bob_phase = 0.785398185f;  // pi / 4 in single precision: cos(4 * phase) = -1
    animate(f, 0.0f, false);
    expect_pose(f, {0, -32, 0, 0});
}

TEST(Animate, IncapacitatedHoveringFighterSettlesWithinHalfASecond) {
    Fighter f = walker(5, 5, 0.0f);
    f.hovers = true;
    f.health = 0;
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

TEST(Animate, RopeShrinksTheSpriteAboutItsCentre) {
    // t = 0.25, scale = sqrt(0.25) = 0.5; s = 1.0375 gives stretch (2, -3),
    // offsets (-16 + 2/-2, 0 + (-3)/-2 - int(14.4) - 16) = (-17, -29).
    // Width: new = 66 * 0.5 - 64 = -31, x += int(16.5) = 16.
    // Height: new = 61 * 0.5 - 64 = -33.5, y += int(15.25) = 15, stretch int(-33.5) = -33.
    const Fighter f = walker(4, 5, 0.25f);
    animate(f, 0.0f, true);
    expect_pose(f, {-1, -14, -31, -33});
}

TEST(Animate, FinishedClimbLeavesNothingToDraw) {
    const Fighter f = walker(5, 5, 0.0f);
    animate(f, 0.016f, true);
    // scale 0: each stretch becomes -64 and each offset moves by 32.
    expect_pose(f, {32, 16, -64, -64});
}

TEST(Animate, RopeStepIsSlower) {
    const Fighter f = walker(4, 5, 1.0f);
    animate(f, 0.175f, true);
    EXPECT_EQ(f.visual.move_timer, 0.5f);
}

TEST(Animate, EffectsAgeAndThoseAtZeroAreRemovedKeepingOrder) {
    Fighter f = walker(5, 5, 0.0f);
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

TEST(Animate, NonFiniteFrameTimesEndTheMoveAndTheEffects) {
    for (const float dt : {INFINITY, NAN}) {
        const Fighter f = walker(4, 5, 1.0f);
        f.visual.effects.push_back(Effect{0.0, 0, 0, 0.5f, 1.0f, 33, true});
        animate(f, dt, false);
        EXPECT_EQ(f.visual.move_timer, 0.0f) << dt;
        EXPECT_TRUE(f.visual.effects.empty()) << dt;
        expect_pose(f, {0, -16, 0, 0});
    }
}

}  // namespace
}  // namespace tolvane
