#include "world/localization.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

using colours::kGrey;
using colours::kHealthGreen;
using colours::kHealthOrange;
using colours::kHealthRed;
using colours::kPale;
using colours::kTrainingGreen;
using colours::kWhite;

TextSegment seg(std::string text, float size, Colour colour, Face face = Face::Regular) {
    return TextSegment{std::move(text), size, face, colour};
}

struct WordingCase {
    const char* name;
    Message message;
    std::vector<TextSegment> expected;
};

const char* const kStatLines = "\nArm: 10\nLeg: 10\nFinger: 10\n";

msg::FighterInfo astronaut_info(std::int32_t health) {
    return msg::FighterInfo{5, health, 10, 10, 10, 0, FighterKind::Astronaut};
}

std::vector<WordingCase> wording_cases() {
    std::vector<WordingCase> cases;
    cases.push_back({"hit with bonus damage", msg::Hit{2, 6, 10, 10, FighterKind::Astronaut, FighterKind::Roach},
                     {seg("Astronaut hit Roach for 2 damage!\n", 16, kWhite),
                      seg("Rolled 6 + Arm 10 - Leg 10 = 6, leading to 1 bonus damage.\n", 14, kGrey)}});
    cases.push_back({"miss against a rock man",
                     msg::Miss{2, 10, 14, FighterKind::Astronaut, FighterKind::RockMan},
                     {seg("Astronaut struck Rock Man, but missed.\n", 16, kPale),
                      seg("Rolled 2, hitting would require 4, because Leg 14 surpasses Arm 10 by 4.\n", 14, kGrey)}});
    cases.push_back({"incapacitated", msg::Incapacitated{FighterKind::SuperiorMetalBeing},
                     {seg("Superior Metal Being is incapacitated.\n", 16, kWhite)}});
    cases.push_back({"unlocked with a negative threshold", msg::DoorUnlocked{8, 1, 10},
                     {seg("Door unlocked with a roll of 1.\n", 16, kWhite),
                      seg("The threshold for unlocking was -2, from Lock 8 - Finger 10.\n", 14, kGrey)}});
    cases.push_back({"unlock failed, threshold 5", msg::UnlockFailed{15, 3, 10},
                     {seg("Failed to open door with a roll of 3.\n", 16, kWhite),
                      seg("Unlocking would require a roll of 5 (Lock 15 - Finger 10).\n", 16, kGrey)}});
    cases.push_back({"unlock failed, threshold 6 is still possible", msg::UnlockFailed{16, 5, 10},
                     {seg("Failed to open door with a roll of 5.\n", 16, kWhite),
                      seg("Unlocking would require a roll of 6 (Lock 16 - Finger 10).\n", 16, kGrey)}});
    cases.push_back(
        {"unlock failed, threshold 7 is impossible", msg::UnlockFailed{17, 6, 10},
         {seg("Failed to open door with a roll of 6.\n", 16, kWhite),
          seg("Unlocking is impossible with current Finger, as it would require a roll of 7 (Lock 17 - Finger 10).\n",
              16, kGrey)}});
    cases.push_back({"player at full health", astronaut_info(5),
                     {seg("Astronaut (that's you)\n", 18, kWhite), seg("Health: ", 16, kWhite),
                      seg("5", 20, kHealthGreen), seg("/5", 14, kWhite), seg(kStatLines, 16, kWhite)}});
    cases.push_back({"player at 1 of 5 is red", astronaut_info(1),
                     {seg("Astronaut (that's you)\n", 18, kWhite), seg("Health: ", 16, kWhite),
                      seg("1", 20, kHealthRed), seg("/5", 14, kWhite), seg(kStatLines, 16, kWhite)}});
    cases.push_back({"player at 3 of 5 is orange", astronaut_info(3),
                     {seg("Astronaut (that's you)\n", 18, kWhite), seg("Health: ", 16, kWhite),
                      seg("3", 20, kHealthOrange), seg("/5", 14, kWhite), seg(kStatLines, 16, kWhite)}});
    cases.push_back({"player at 4 of 5 is green", astronaut_info(4),
                     {seg("Astronaut (that's you)\n", 18, kWhite), seg("Health: ", 16, kWhite),
                      seg("4", 20, kHealthGreen), seg("/5", 14, kWhite), seg(kStatLines, 16, kWhite)}});
    cases.push_back({"dead player", astronaut_info(0),
                     {seg("Astronaut (that's you) (dead)\n", 18, kWhite), seg("Health: ", 16, kWhite),
                      seg("0", 20, kHealthRed), seg("/5", 14, kWhite), seg(kStatLines, 16, kWhite)}});
    cases.push_back({"enemy is never you", msg::FighterInfo{3, 2, 10, 13, 8, 4, FighterKind::Roach},
                     {seg("Roach\n", 18, kWhite), seg("Health: ", 16, kWhite), seg("2", 20, kHealthOrange),
                      seg("/3", 14, kWhite), seg("\nArm: 10\nLeg: 13\nFinger: 8\n", 16, kWhite)}});
    cases.push_back({"player incapacitated", msg::PlayerIncapacitated{FighterName::custom("Zed")},
                     {seg("Zed was incapacitated.\n", 18, kWhite), seg("\nBetter luck next time!\n", 16, kWhite)}});
    cases.push_back({"custom empty name is kept", msg::Incapacitated{FighterName::custom("")},
                     {seg(" is incapacitated.\n", 16, kWhite)}});
    cases.push_back({"trained arm", msg::StatTrained{Stat::Arm, FighterKind::Astronaut},
                     {seg("Astronaut's Arm improved by +1 from training.", 16, kTrainingGreen)}});
    cases.push_back({"trained leg", msg::StatTrained{Stat::Leg, FighterKind::Astronaut},
                     {seg("Astronaut's Leg improved by +1. Regular walks are good for your health!", 16,
                          kTrainingGreen)}});
    cases.push_back({"trained finger", msg::StatTrained{Stat::Finger, FighterName::custom("Ada")},
                     {seg("Ada's Finger improved by +1. Each lock makes the next one a little easier.", 16,
                          kTrainingGreen)}});
    cases.push_back({"choice for stat 7 means finger", msg::StatChoice{static_cast<Stat>(7)},
                     {seg("+2 to Finger", 16, kWhite)}});
    cases.push_back({"description for stat 7 means finger", msg::StatDescription{static_cast<Stat>(7)},
                     {seg("Finger\n", 16, kWhite),
                      seg("\nAllows you to open locked doors. Each +1 is equivalent to rolling 1 better when opening "
                          "locked doors.\n",
                          14, kWhite)}});
    cases.push_back({"leg description", msg::StatDescription{Stat::Leg},
                     {seg("Leg\n", 16, kWhite),
                      seg("\nMakes you harder to hit. Each +1 is equivalent to enemies rolling 1 worse.\n", 14,
                          kWhite)}});
    cases.push_back({"intro for depth 1", msg::LevelIntro{1},
                     {seg("Experience gained.\n\n", 18, kWhite),
                      seg("The darkness is starting to get to you, as you delve further away from Sol's light. "
                          "Treasure awaits.\n",
                          16, kWhite)}});
    cases.push_back({"intro past the last depth", msg::LevelIntro{3},
                     {seg("Experience gained.\n\n", 18, kWhite), seg("[static noise]\n", 16, kWhite)}});
    cases.push_back({"finish time with hours", msg::EntryFinishTime{3725}, {seg("01:02:05", 18, kWhite)}});
    cases.push_back({"finish time of 5 rounds", msg::EntryFinishTime{5}, {seg("00:00:05", 18, kWhite)}});
    cases.push_back({"finish time of 100 hours", msg::EntryFinishTime{360000}, {seg("100:00:00", 18, kWhite)}});
    cases.push_back({"finish time of a death", msg::EntryFinishTime{}, {seg("Died.", 18, kWhite)}});
    cases.push_back({"entry name", msg::EntryName{{U'A', U'B', U'7'}}, {seg("AB7", 18, kWhite)}});
    cases.push_back({"negative treasure", msg::EntryTreasure{-12}, {seg("-12", 18, kWhite)}});
    cases.push_back({"glyph keeps its size and colour",
                     msg::Glyph{Colour{1, 2, 3, 4}, U'\u00C5', 22.5f},
                     {seg("\xC3\x85", 22.5f, Colour{1, 2, 3, 4})}});
    cases.push_back({"glyph outside unicode", msg::Glyph{kWhite, char32_t{0x110000}, 18.0f},
                     {seg("\xEF\xBF\xBD", 18.0f, kWhite)}});
    cases.push_back({"confirm is bold", msg::ConfirmButton{}, {seg("Confirm", 18, kWhite, Face::Bold)}});
    cases.push_back({"title is bold", msg::LeaderboardsTitle{}, {seg("Leaderboards", 24, kWhite, Face::Bold)}});
    cases.push_back({"submit", msg::SubmitButton{}, {seg("Submit to the leaderboards", 14, kWhite)}});
    return cases;
}

TEST(Localize, ProducesTheCatalogueSegments) {
    for (const WordingCase& c : wording_cases()) {
        EXPECT_EQ(localize(c.message), c.expected) << c.name;
    }
}

TEST(Localize, IntoAppendsAfterWhatIsThere) {
    std::vector<TextSegment> out{seg("before", 14, kWhite)};
    localize_into(msg::Incapacitated{FighterKind::Slime}, out);
    localize_into(msg::StatChoice{Stat::Arm}, out);
    const std::vector<TextSegment> expected{seg("before", 14, kWhite), seg("Slime is incapacitated.\n", 16, kWhite),
                                            seg("+2 to Arm", 16, kWhite)};
    EXPECT_EQ(out, expected);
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
}  // namespace tolvane
