/*
 * Checks how a fighter is named, which numbers each kind starts with, and how a template becomes a
 * fighter in a list. A template carries a kind's starting values and a position the caller may
 * set. from_template appends a fighter built from it to the vector, so the order of calls decides
 * the ids. The later tests build on that path: they fill a vector, read the fighters back by
 * index, and compare changed copies through same_state.
 */
#include "world/fighter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tolvane::world {
namespace fighter_test {

TEST(FighterName, DisplayTexts) {
    struct Case {
        // A FighterKind converts straight to a FighterName here, while free text has to go through
        // custom(). The empty custom text must come back empty, not replaced by some default.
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

// The copy is declared outside the block and assigned inside it, so the later checks run after the
// source has been destroyed. Copy construction is a separate path from assignment and is checked
// on its own.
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
    // Both sides display as "Slime", yet they must differ: a custom name never equals a built-in
    // kind, even when the text matches.
    EXPECT_NE(FighterName::custom("Slime"), FighterName(FighterKind::Slime));
}

TEST(Stat, DisplayTextsAndStoredTags) {
    // STREQ compares the characters; EXPECT_EQ on C strings would compare only the pointers.
    EXPECT_STREQ(stat_display_text(Stat::Arm), "Arm");
    EXPECT_STREQ(stat_display_text(Stat::Leg), "Leg");
    EXPECT_STREQ(stat_display_text(Stat::Finger), "Finger");
    EXPECT_EQ(stat_from_tag(0), Stat::Arm);
    EXPECT_EQ(stat_from_tag(1), Stat::Leg);
    EXPECT_EQ(stat_from_tag(2), Stat::Finger);
    // A tag outside 0..2 gives Finger instead of failing, so reading an unknown stored value still
    // yields a usable Stat.
    EXPECT_EQ(stat_from_tag(77), Stat::Finger);
}

TEST(KindsTable, RowsHoldTheStartingStatistics) {
    // One expected row per kind; health stands for both the maximum and the current value, and
    // dead is the tile after dead_tile.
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
        // The rows share the same check lines, so the trace is what tells which kind failed.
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
        // The Astronaut's tile 3 maps to itself, while the Slime's 16 becomes 17.
        EXPECT_EQ(dead_tile(t.tile), r.dead);
        EXPECT_EQ(t.behaviour, r.behaviour);
        // The placeholder is found by its all-ones numbers; no real kind has them.
        EXPECT_FALSE(t.max_health == 1 && t.health == 1 && t.arm == 1 && t.leg == 1 &&
                     t.finger == 1);
    }
}

TEST(KindsTable, DeadTileOnlyShiftsTheFourEnemySprites) {
    // Besides the four shifted tiles, the list holds 17, which is already a dead tile and must
    // stay 17: shifting it again would show another fighter's sprite. The ends 0 and 255 must pass
    // through unchanged too.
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
    // Retaliation and training are optional values; the placeholder must hold neither.
    EXPECT_FALSE(dummy.retaliation);
    EXPECT_FALSE(dummy.training);
    EXPECT_EQ(dummy.tile, 35);
    EXPECT_EQ(dummy.x, 0);
    EXPECT_EQ(dummy.y, 0);
}

TEST(Fighter, FromTemplateNumbersFightersByListLengthAndTrainsOnlyThePlayer) {
    // The position is set on the template before the call, since from_template takes it from
    // there: the being placed at (70, 50) must come out at (70, 50).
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
    // The id equals the index, because it is the list's length before the append: 0, 1, 2 for the
    // three calls.
    for (std::size_t i = 0; i < fighters.size(); ++i) EXPECT_EQ(fighters[i].id, i);

    // Comparing with Training{} checks two things at once: the optional is filled, and its
    // contents are the defaults. An empty optional would not compare equal.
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
}

TEST(Fighter, SameStateComparesRulesFields) {
    std::vector<Fighter> fighters;
    from_template(fighters, astronaut_template(), true);
    const Fighter a = fighters[0];
    EXPECT_TRUE(a.same_state(Fighter(a)));

    Fighter trained = a;
    // The arrow is valid only because from_template was called with true; without training there
    // would be nothing to dereference.
    trained.training->leg = 0.25f;
    EXPECT_FALSE(a.same_state(trained));

    Fighter struck = a;
    struck.retaliation = std::make_pair(1, 0);
    EXPECT_FALSE(a.same_state(struck));

    Fighter rich = a;
    // Each variant starts from a fresh copy of a and changes one field, so a failure points to the
    // field that same_state left out.
    rich.treasure = 1;
    EXPECT_FALSE(a.same_state(rich));
}

}  // namespace fighter_test
}  // namespace tolvane::world
