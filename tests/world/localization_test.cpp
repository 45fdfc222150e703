/*
 * Pins the exact wording of the game's messages. A table pairs each Message with the segments,
 * text plus LogRole, that localize must return; because segments are compared whole, a changed
 * word, role, split or line break fails. Further tests check that localize_into appends, that
 * every alternative of the Message variant yields one or two segments, and which texts end in a
 * line break.
 */
#include "world/localization.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane::world {
namespace localization_test {

WordSegment seg(std::string text, LogRole role) {
    return WordSegment{std::move(text), role};
}

// The name serves only to identify the case when its comparison fails.
struct WordingCase {
    const char* name;
    Message message;
    std::vector<WordSegment> expected;
};

std::vector<WordingCase> wording_cases() {
    std::vector<WordingCase> cases;
    // The message holds the damage 2, the roll 6 and the two stats, but not the total 6 + 10 - 10
    // = 6 or the bonus of 1, so localize has to work those out.
    cases.push_back(
        {"hit with bonus damage",
         msg::Hit{2, 6, 10, 10, FighterKind::Astronaut, FighterKind::Roach},
         {seg("Astronaut hit Roach for 2 damage!\n", LogRole::Body),
          seg("Rolled 6 + Arm 10 - Leg 10 = 6, leading to 1 bonus damage.\n", LogRole::Detail)}});
    // The required roll is Leg minus Arm, 14 - 10 = 4, and the roll of 2 falls short of it.
    cases.push_back(
        {"miss against a rock man",
         msg::Miss{2, 10, 14, FighterKind::Astronaut, FighterKind::RockMan},
         {seg("Astronaut struck Rock Man, but missed.\n", LogRole::Miss),
          seg("Rolled 2, hitting would require 4, because Leg 14 surpasses Arm 10 by 4.\n",
              LogRole::Detail)}});
    cases.push_back({"incapacitated",
                     msg::Incapacitated{FighterKind::SuperiorMetalBeing},
                     {seg("Superior Metal Being is incapacitated.\n", LogRole::Body)}});
    // 8 - 10 must print as -2, so the subtraction has to be signed; unsigned arithmetic would wrap
    // to a huge number.
    cases.push_back({"unlocked with a negative threshold",
                     msg::DoorUnlocked{8, 1, 10},
                     {seg("Door unlocked with a roll of 1.\n", LogRole::Body),
                      seg("The threshold for unlocking was -2, from Lock 8 - Finger 10.\n",
                          LogRole::Detail)}});
    // The second segment of a failed attempt has the role UnlockRequirement, whereas a successful
    // one uses Detail.
    cases.push_back({"unlock failed, threshold 5",
                     msg::UnlockFailed{15, 3, 10},
                     {seg("Failed to open door with a roll of 3.\n", LogRole::Body),
                      seg("Unlocking would require a roll of 5 (Lock 15 - Finger 10).\n",
                          LogRole::UnlockRequirement)}});
    // 16 - 10 = 6 is the highest threshold that still gets the ordinary wording. Together with the
    // next case it fixes the boundary between 6 and 7.
    cases.push_back({"unlock failed, threshold 6 is still possible",
                     msg::UnlockFailed{16, 5, 10},
                     {seg("Failed to open door with a roll of 5.\n", LogRole::Body),
                      seg("Unlocking would require a roll of 6 (Lock 16 - Finger 10).\n",
                          LogRole::UnlockRequirement)}});
    // At 17 - 10 = 7 the sentence changes, even though the roll of 6 was the best that could still
    // have met the previous case.
    cases.push_back({"unlock failed, threshold 7 is impossible",
                     msg::UnlockFailed{17, 6, 10},
                     {seg("Failed to open door with a roll of 6.\n", LogRole::Body),
                      seg("Unlocking is impossible with current Finger, as it would require a roll "
                          "of 7 (Lock 17 - Finger 10).\n",
                          LogRole::UnlockRequirement)}});
    // An empty custom name gets no fallback, so the text begins with the space that follows the
    // name.
    cases.push_back({"custom empty name is kept",
                     msg::Incapacitated{FighterName::custom("")},
                     {seg(" is incapacitated.\n", LogRole::Body)}});
    // Training messages are a single segment without a line break at the end, and each stat has
    // its own sentence.
    cases.push_back({"trained arm",
                     msg::StatTrained{Stat::Arm, FighterKind::Astronaut},
                     {seg("Astronaut's Arm improved by +1 from training.", LogRole::Training)}});
    cases.push_back({"trained leg",
                     msg::StatTrained{Stat::Leg, FighterKind::Astronaut},
                     {seg("Astronaut's Leg improved by +1. Regular walks are good for your health!",
                          LogRole::Training)}});
    cases.push_back(
        {"trained finger",
         msg::StatTrained{Stat::Finger, FighterName::custom("Ada")},
         {seg("Ada's Finger improved by +1. Each lock makes the next one a little easier.",
              LogRole::Training)}});
    return cases;
}

TEST(Localize, ProducesTheCatalogueSegments) {
    for (const WordingCase& c : wording_cases()) {
        EXPECT_EQ(localize(c.message), c.expected) << c.name;
    }
}

// The vector starts with an entry so that clearing or overwriting it would show. Callers can
// therefore gather several messages in one vector, in call order.
TEST(Localize, IntoAppendsAfterWhatIsThere) {
    std::vector<WordSegment> out{seg("before", LogRole::Detail)};
    localize_into(msg::Incapacitated{FighterKind::Slime}, out);
    localize_into(msg::StatTrained{Stat::Arm, FighterKind::RockMan}, out);
    const std::vector<WordSegment> expected{seg("before", LogRole::Detail),
                                            seg("Slime is incapacitated.\n", LogRole::Body),
                                            seg("Rock Man's Arm improved by +1 from training.", LogRole::Training)};
    EXPECT_EQ(out, expected);
}

// The log panel relies on every log text but the training one ending in a
// line break, and every variant must word into one or two segments.
template <std::size_t... I>
void check_all_variants(std::index_sequence<I...>) {
    (
        [] {
            // Giving only the index value-initialises that alternative, so every message type must
            // be constructible without arguments. The fold over the comma operator runs this
            // lambda once for each index.
            const Message message{std::in_place_index<I>};
            const auto segments = localize(message);
            EXPECT_GE(segments.size(), 1u) << "tag " << I;
            EXPECT_LE(segments.size(), 2u) << "tag " << I;
        }(),
        ...);
}

TEST(Localize, EveryVariantHasOneOrTwoSegments) {
    // The indices come from the variant's size, so an alternative added to Message is covered
    // without touching this test.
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
        // Calling back() on an empty vector is undefined, so the test has to stop here rather than
        // merely record the failure.
        ASSERT_FALSE(segments.empty());
        // Only the last segment's ending is checked, as that is where the whole message ends; the
        // index printed on failure tells which alternative it was.
        EXPECT_EQ(segments.back().text.back(), '\n') << m.index();
    }
    const auto trained = localize(msg::StatTrained{Stat::Leg, FighterKind::Astronaut});
    EXPECT_NE(trained.back().text.back(), '\n');
}

}  // namespace localization_test
}  // namespace tolvane::world
