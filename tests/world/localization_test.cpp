#include "world/localization.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane::world {
namespace {

WordSegment seg(std::string text, TextRole role) {
    return WordSegment{std::move(text), role};
}

struct WordingCase {
    const char* name;
    Message message;
    std::vector<WordSegment> expected;
};

const char* const kStatLines = "\nArm: 10\nLeg: 10\nFinger: 10\n";

msg::FighterInfo astronaut_info(std::int32_t health) {
    return msg::FighterInfo{5, health, 10, 10, 10, 0, FighterKind::Astronaut};
}

std::vector<WordingCase> wording_cases() {
    std::vector<WordingCase> cases;
    cases.push_back(
        {"hit with bonus damage",
         msg::Hit{2, 6, 10, 10, FighterKind::Astronaut, FighterKind::Roach},
         {seg("Astronaut hit Roach for 2 damage!\n", TextRole::Body),
          seg("Rolled 6 + Arm 10 - Leg 10 = 6, leading to 1 bonus damage.\n", TextRole::Detail)}});
    cases.push_back(
        {"miss against a rock man",
         msg::Miss{2, 10, 14, FighterKind::Astronaut, FighterKind::RockMan},
         {seg("Astronaut struck Rock Man, but missed.\n", TextRole::Miss),
          seg("Rolled 2, hitting would require 4, because Leg 14 surpasses Arm 10 by 4.\n",
              TextRole::Detail)}});
    cases.push_back({"incapacitated",
                     msg::Incapacitated{FighterKind::SuperiorMetalBeing},
                     {seg("Superior Metal Being is incapacitated.\n", TextRole::Body)}});
    cases.push_back({"unlocked with a negative threshold",
                     msg::DoorUnlocked{8, 1, 10},
                     {seg("Door unlocked with a roll of 1.\n", TextRole::Body),
                      seg("The threshold for unlocking was -2, from Lock 8 - Finger 10.\n",
                          TextRole::Detail)}});
    cases.push_back({"unlock failed, threshold 5",
                     msg::UnlockFailed{15, 3, 10},
                     {seg("Failed to open door with a roll of 3.\n", TextRole::Body),
                      seg("Unlocking would require a roll of 5 (Lock 15 - Finger 10).\n",
                          TextRole::UnlockRequirement)}});
    cases.push_back({"unlock failed, threshold 6 is still possible",
                     msg::UnlockFailed{16, 5, 10},
                     {seg("Failed to open door with a roll of 5.\n", TextRole::Body),
                      seg("Unlocking would require a roll of 6 (Lock 16 - Finger 10).\n",
                          TextRole::UnlockRequirement)}});
    cases.push_back({"unlock failed, threshold 7 is impossible",
                     msg::UnlockFailed{17, 6, 10},
                     {seg("Failed to open door with a roll of 6.\n", TextRole::Body),
                      seg("Unlocking is impossible with current Finger, as it would require a roll "
                          "of 7 (Lock 17 - Finger 10).\n",
                          TextRole::UnlockRequirement)}});
    cases.push_back({"player at full health",
                     astronaut_info(5),
                     {seg("Astronaut (that's you)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("5", TextRole::HealthHigh),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    cases.push_back({"player at 1 of 5 is red",
                     astronaut_info(1),
                     {seg("Astronaut (that's you)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("1", TextRole::HealthLow),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    cases.push_back({"player at 3 of 5 is orange",
                     astronaut_info(3),
                     {seg("Astronaut (that's you)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("3", TextRole::HealthMiddle),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    cases.push_back({"player at 4 of 5 is green",
                     astronaut_info(4),
                     {seg("Astronaut (that's you)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("4", TextRole::HealthHigh),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    cases.push_back({"dead player",
                     astronaut_info(0),
                     {seg("Astronaut (that's you) (dead)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("0", TextRole::HealthLow),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    cases.push_back({"enemy is never you",
                     msg::FighterInfo{3, 2, 10, 13, 8, 4, FighterKind::Roach},
                     {seg("Roach\n", TextRole::Heading), seg("Health: ", TextRole::Body),
                      seg("2", TextRole::HealthMiddle), seg("/3", TextRole::HealthMaximum),
                      seg("\nArm: 10\nLeg: 13\nFinger: 8\n", TextRole::Body)}});
    cases.push_back({"player incapacitated",
                     msg::PlayerIncapacitated{FighterName::custom("Zed")},
                     {seg("Zed was incapacitated.\n", TextRole::Heading),
                      seg("\nBetter luck next time!\n", TextRole::Body)}});
    cases.push_back({"custom empty name is kept",
                     msg::Incapacitated{FighterName::custom("")},
                     {seg(" is incapacitated.\n", TextRole::Body)}});
    cases.push_back({"trained arm",
                     msg::StatTrained{Stat::Arm, FighterKind::Astronaut},
                     {seg("Astronaut's Arm improved by +1 from training.", TextRole::Training)}});
    cases.push_back({"trained leg",
                     msg::StatTrained{Stat::Leg, FighterKind::Astronaut},
                     {seg("Astronaut's Leg improved by +1. Regular walks are good for your health!",
                          TextRole::Training)}});
    cases.push_back(
        {"trained finger",
         msg::StatTrained{Stat::Finger, FighterName::custom("Ada")},
         {seg("Ada's Finger improved by +1. Each lock makes the next one a little easier.",
              TextRole::Training)}});
    cases.push_back({"choice for stat 7 means finger",
                     msg::StatChoice{static_cast<Stat>(7)},
                     {seg("+2 to Finger", TextRole::Body)}});
    cases.push_back(
        {"description for stat 7 means finger",
         msg::StatDescription{static_cast<Stat>(7)},
         {seg("Finger\n", TextRole::Body), seg("\nAllows you to open locked doors. Each +1 is "
                                               "equivalent to rolling 1 better when opening "
                                               "locked doors.\n",
                                               TextRole::Description)}});
    cases.push_back(
        {"leg description",
         msg::StatDescription{Stat::Leg},
         {seg("Leg\n", TextRole::Body),
          seg("\nMakes you harder to hit. Each +1 is equivalent to enemies rolling 1 worse.\n",
              TextRole::Description)}});
    cases.push_back(
        {"intro for depth 1",
         msg::LevelIntro{1},
         {seg("Experience gained.\n\n", TextRole::Heading),
          seg("The darkness is starting to get to you, as you delve further away from Sol's light. "
              "Treasure awaits.\n",
              TextRole::Body)}});
    cases.push_back({"intro past the last depth",
                     msg::LevelIntro{3},
                     {seg("Experience gained.\n\n", TextRole::Heading),
                      seg("[static noise]\n", TextRole::Body)}});
    cases.push_back({"finish time with hours",
                     msg::EntryFinishTime{3725},
                     {seg("01:02:05", TextRole::TableCell)}});
    cases.push_back({"finish time of 5 rounds",
                     msg::EntryFinishTime{5},
                     {seg("00:00:05", TextRole::TableCell)}});
    cases.push_back({"finish time of 100 hours",
                     msg::EntryFinishTime{360000},
                     {seg("100:00:00", TextRole::TableCell)}});
    cases.push_back(
        {"finish time of a death", msg::EntryFinishTime{}, {seg("Died.", TextRole::TableCell)}});
    cases.push_back(
        {"entry name", msg::EntryName{{U'A', U'B', U'7'}}, {seg("AB7", TextRole::TableCell)}});
    cases.push_back(
        {"negative treasure", msg::EntryTreasure{-12}, {seg("-12", TextRole::TableCell)}});
    cases.push_back(
        {"typed glyph", msg::Glyph{U'\u00C5'}, {seg("\xC3\x85", TextRole::NameCharacter)}});
    cases.push_back({"idle cursor", msg::Glyph{U'_', true}, {seg("_", TextRole::NameCursorIdle)}});
    cases.push_back({"glyph outside unicode",
                     msg::Glyph{char32_t{0x110000}},
                     {seg("\xEF\xBF\xBD", TextRole::NameCharacter)}});
    cases.push_back({"confirm is the main button",
                     msg::ConfirmButton{},
                     {seg("Confirm", TextRole::MainButton)}});
    cases.push_back(
        {"leaderboard title", msg::LeaderboardsTitle{}, {seg("Leaderboards", TextRole::Title)}});
    cases.push_back({"submit",
                     msg::SubmitButton{},
                     {seg("Submit to the leaderboards", TextRole::SmallButton)}});
    return cases;
}

TEST(Localize, ProducesTheCatalogueSegments) {
    for (const WordingCase& c : wording_cases()) {
        EXPECT_EQ(localize(c.message), c.expected) << c.name;
    }
}

TEST(Localize, IntoAppendsAfterWhatIsThere) {
    std::vector<WordSegment> out{seg("before", TextRole::Detail)};
    localize_into(msg::Incapacitated{FighterKind::Slime}, out);
    localize_into(msg::StatChoice{Stat::Arm}, out);
    const std::vector<WordSegment> expected{seg("before", TextRole::Detail),
                                            seg("Slime is incapacitated.\n", TextRole::Body),
                                            seg("+2 to Arm", TextRole::Body)};
    EXPECT_EQ(out, expected);
}

// Thirds truncate toward zero: with a maximum of 30 the bands change after 10
// and after 20; with 5 after 1 and after 3.
TEST(Localize, HealthBandsFollowTheThirdsOfTheMaximum) {
    struct Band {
        std::int64_t health, max;
        TextRole role;
    };
    for (const Band& b : {Band{10, 30, TextRole::HealthLow}, Band{11, 30, TextRole::HealthMiddle},
                          Band{20, 30, TextRole::HealthMiddle}, Band{21, 30, TextRole::HealthHigh},
                          Band{-4, 30, TextRole::HealthLow}, Band{0, 0, TextRole::HealthLow},
                          Band{1, 0, TextRole::HealthHigh}, Band{3, 5, TextRole::HealthMiddle},
                          Band{4, 5, TextRole::HealthHigh}, Band{1, 2, TextRole::HealthMiddle}}) {
        EXPECT_EQ(health_role(b.health, b.max), b.role) << b.health << " of " << b.max;
    }
}

// The log panel relies on every log text but the training one ending in a
// line break, and every variant must word into one to five segments.
template <std::size_t... I>
void check_all_variants(std::index_sequence<I...>) {
    (
        [] {
            const Message message{std::in_place_index<I>};
            const auto segments = localize(message);
            EXPECT_GE(segments.size(), 1u) << "tag " << I;
            EXPECT_LE(segments.size(), 5u) << "tag " << I;
        }(),
        ...);
}

TEST(Localize, EveryVariantHasOneToFiveSegments) {
    check_all_variants(std::make_index_sequence<std::variant_size_v<Message>>{});
}

TEST(Localize, LogTextsEndWithALineBreakExceptTraining) {
    const Message log_messages[] = {
        msg::Hit{1, 3, 10, 8, FighterKind::Astronaut, FighterKind::Slime},
        msg::Miss{1, 10, 13, FighterKind::Astronaut, FighterKind::Roach},
        msg::Incapacitated{FighterKind::Slime},
        msg::DoorUnlocked{14, 5, 10},
        msg::UnlockFailed{20, 1, 10},
    };
    for (const Message& m : log_messages) {
        const auto segments = localize(m);
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(segments.back().text.back(), '\n') << m.index();
    }
    const auto trained = localize(msg::StatTrained{Stat::Leg, FighterKind::Astronaut});
    EXPECT_NE(trained.back().text.back(), '\n');
}

}  // namespace
}  // namespace tolvane::world
