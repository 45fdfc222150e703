/*
 * Checks the wording of the game's screens: each kind of ScreenText turns into a short list of
 * runs, each pairing text with the role that styles it. A table of cases goes through
 * screen_words, and another test makes sure append_screen_words leaves earlier runs alone. The
 * roles for health and for log messages are checked separately, and a last test builds every kind
 * in the variant with default values.
 */
#include "view/screen_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tolvane::view {
namespace screen_text_test {

using world::FighterKind;
using world::FighterName;
using world::Stat;

// Takes the text by value and moves it on, so literals and ready strings both work.
WordRun seg(std::string text, TextRole role) {
    return WordRun{std::move(text), role};
}

struct WordingCase {
    const char* name;
    ScreenText text;
    // Compared run by run, so where the text is split matters as much as the words.
    std::vector<WordRun> expected;
};

// Starts with a line break because the maximum health before it ends without one.
const char* const kStatLines = "\nArm: 10\nLeg: 10\nFinger: 10\n";

// The values are the maximum, the health, Arm, Leg, Finger, then 0 and the kind. The roach below
// has 4 where this has 0.
screen::FighterInfo astronaut_info(std::int32_t health) {
    return screen::FighterInfo{5, health, 10, 10, 10, 0, FighterKind::Astronaut};
}

// Gathers the cases in a list, each with a name that is printed when it fails. Many of them sit on
// an edge: the thirds of the health, values outside an enum, padding of times and dates, and
// characters outside Unicode.
std::vector<WordingCase> wording_cases() {
    std::vector<WordingCase> cases;
    cases.push_back({"player at full health",
                     astronaut_info(5),
                     {seg("Astronaut (that's you)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("5", TextRole::HealthHigh),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    // 5 / 3 is 1 in whole numbers, and a health equal to that third still counts as low.
    cases.push_back({"player at 1 of 5 is red",
                     astronaut_info(1),
                     {seg("Astronaut (that's you)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("1", TextRole::HealthLow),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    // The second limit is 2 * 5 / 3 = 3, so 3 is the last middle value and 4, in the next case,
    // the first high one.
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
    // At 0 the heading gains a second mark, and the health line is still shown in the low role.
    cases.push_back({"dead player",
                     astronaut_info(0),
                     {seg("Astronaut (that's you) (dead)\n", TextRole::Heading),
                      seg("Health: ", TextRole::Body), seg("0", TextRole::HealthLow),
                      seg("/5", TextRole::HealthMaximum), seg(kStatLines, TextRole::Body)}});
    // With a maximum of 3 the limits are 1 and 2, so 2 is middle. The three different stats would
    // show a mix-up in their order, which the player's equal tens cannot.
    cases.push_back({"enemy is never you",
                     screen::FighterInfo{3, 2, 10, 13, 8, 4, FighterKind::Roach},
                     {seg("Roach\n", TextRole::Heading), seg("Health: ", TextRole::Body),
                      seg("2", TextRole::HealthMiddle), seg("/3", TextRole::HealthMaximum),
                      seg("\nArm: 10\nLeg: 13\nFinger: 8\n", TextRole::Body)}});
    // The name given to the fighter is used in the sentence, not its kind.
    cases.push_back({"player incapacitated",
                     screen::PlayerIncapacitated{FighterName::custom("Zed")},
                     {seg("Zed was incapacitated.\n", TextRole::Heading),
                      seg("\nBetter luck next time!\n", TextRole::Body)}});
    // The cast makes a value that the named stats used here do not have; it must still give words.
    cases.push_back({"choice for stat 7 means finger",
                     screen::StatChoice{static_cast<Stat>(7)},
                     {seg("+2 to Finger", TextRole::Body)}});
    // Falls back the same way as the choice above, so a button and its description cannot
    // disagree.
    cases.push_back(
        {"description for stat 7 means finger",
         screen::StatDescription{static_cast<Stat>(7)},
         {seg("Finger\n", TextRole::Body), seg("\nAllows you to open locked doors. Each +1 is "
                                               "equivalent to rolling 1 better when opening "
                                               "locked doors.\n",
                                               TextRole::Description)}});
    cases.push_back(
        {"leg description",
         screen::StatDescription{Stat::Leg},
         {seg("Leg\n", TextRole::Body),
          seg("\nMakes you harder to hit. Each +1 is equivalent to enemies rolling 1 worse.\n",
              TextRole::Description)}});
    cases.push_back(
        {"intro for depth 1",
         screen::LevelIntro{1},
         {seg("Experience gained.\n\n", TextRole::Heading),
          seg("The darkness is starting to get to you, as you delve further away from Sol's light. "
              "Treasure awaits.\n",
              TextRole::Body)}});
    cases.push_back({"intro past the last depth",
                     screen::LevelIntro{3},
                     {seg("Experience gained.\n\n", TextRole::Heading),
                      seg("[static noise]\n", TextRole::Body)}});
    // One round counts as one second: 3725 = 1 * 3600 + 2 * 60 + 5.
    cases.push_back({"finish time with hours",
                     screen::EntryFinishTime{3725},
                     {seg("01:02:05", TextRole::TableCell)}});
    cases.push_back({"finish time of 5 rounds",
                     screen::EntryFinishTime{5},
                     {seg("00:00:05", TextRole::TableCell)}});
    // 360000 / 3600 = 100. Hours neither roll over into days nor stop at two digits.
    cases.push_back({"finish time of 100 hours",
                     screen::EntryFinishTime{360000},
                     {seg("100:00:00", TextRole::TableCell)}});
    // An entry without a time is a death, which keeps it apart from any finishing time.
    cases.push_back(
        {"finish time of a death", screen::EntryFinishTime{}, {seg("Died.", TextRole::TableCell)}});
    cases.push_back(
        {"entry name", screen::EntryName{{U'A', U'B', U'7'}}, {seg("AB7", TextRole::TableCell)}});
    cases.push_back(
        {"negative treasure", screen::EntryTreasure{-12}, {seg("-12", TextRole::TableCell)}});
    // U+00C5 takes two bytes in UTF-8, C3 85.
    cases.push_back(
        {"typed glyph", screen::Glyph{U'\u00C5'}, {seg("\xC3\x85", TextRole::NameCharacter)}});
    // The flag changes only the role; the character is worded as usual.
    cases.push_back({"idle cursor", screen::Glyph{U'_', true}, {seg("_", TextRole::NameCursorIdle)}});
    // 0x110000 is one past the last Unicode code point, so the replacement character U+FFFD, bytes
    // EF BF BD, takes its place.
    cases.push_back({"glyph outside unicode",
                     screen::Glyph{char32_t{0x110000}},
                     {seg("\xEF\xBF\xBD", TextRole::NameCharacter)}});
    cases.push_back({"confirm is the main button",
                     screen::ConfirmButton{},
                     {seg("Confirm", TextRole::MainButton)}});
    cases.push_back(
        {"leaderboard title", screen::LeaderboardsTitle{}, {seg("Leaderboards", TextRole::Title)}});
    cases.push_back({"submit",
                     screen::SubmitButton{},
                     {seg("Submit to the leaderboards", TextRole::SmallButton)}});
    cases.push_back({"chosen seed", screen::SeedHeading{42}, {seg("Seed 42", TextRole::Heading)}});
    // This is 2^64 - 1, which would come out wrong if the seed passed through a signed or narrower
    // type.
    cases.push_back({"largest seed",
                     screen::SeedHeading{18446744073709551615u},
                     {seg("Seed 18446744073709551615", TextRole::Heading)}});
    // With the flag set, the seed's digits are read as year, month and day: 20261215 / 10000 =
    // 2026, then 12 and 15. The seed itself still follows in full.
    cases.push_back({"the day's seed gives its date",
                     screen::SeedHeading{20261215, true},
                     {seg("Daily 2026-12-15, seed 20261215", TextRole::Heading)}});
    // Month and day come out of the division as 1 and 5 and need padding to two digits.
    cases.push_back({"a date early in a year keeps its zeros",
                     screen::SeedHeading{20270105, true},
                     {seg("Daily 2027-01-05, seed 20270105", TextRole::Heading)}});
    cases.push_back({"a server with one table for all runs",
                     screen::SeedHeading{7, false, true},
                     {seg("Seed 7: all runs", TextRole::Heading)}});
    // The button names the table it leads to, not the one on screen, so true gives the words for
    // all runs.
    cases.push_back({"switch from the seed's table",
                     screen::TableSwitchButton{true},
                     {seg("All runs", TextRole::SmallButton)}});
    cases.push_back({"switch back to the seed's table",
                     screen::TableSwitchButton{false},
                     {seg("This seed", TextRole::SmallButton)}});
    return cases;
}

TEST(ScreenText, ProducesTheCatalogueSegments) {
    for (const WordingCase& c : wording_cases()) {
        EXPECT_EQ(screen_words(c.text), c.expected) << c.name;
    }
}

TEST(ScreenText, AppendAddsAfterWhatIsThere) {
    // A run that is already there must stay first and unchanged, with the new ones following in
    // the order of the calls.
    std::vector<WordRun> out{seg("before", TextRole::Detail)};
    append_screen_words(screen::NewRunButton{}, out);
    append_screen_words(screen::StatChoice{Stat::Arm}, out);
    const std::vector<WordRun> expected{seg("before", TextRole::Detail), seg("New run", TextRole::Button),
                                        seg("+2 to Arm", TextRole::Body)};
    EXPECT_EQ(out, expected);
}

// Thirds truncate toward zero: with a maximum of 30 the bands change after 10
// and after 20; with 5 after 1 and after 3.
TEST(ScreenText, HealthBandsFollowTheThirdsOfTheMaximum) {
    struct Band {
        std::int64_t health, max;
        TextRole role;
    };
    // Each limit belongs to the lower band. A maximum of 0 puts both limits at 0, so 0 is low and
    // 1 is high, and negative health is low too. With a maximum of 2 the limits are 0 and 1, which
    // makes 1 middle.
    for (const Band& b : {Band{10, 30, TextRole::HealthLow}, Band{11, 30, TextRole::HealthMiddle},
                          Band{20, 30, TextRole::HealthMiddle}, Band{21, 30, TextRole::HealthHigh},
                          Band{-4, 30, TextRole::HealthLow}, Band{0, 0, TextRole::HealthLow},
                          Band{1, 0, TextRole::HealthHigh}, Band{3, 5, TextRole::HealthMiddle},
                          Band{4, 5, TextRole::HealthHigh}, Band{1, 2, TextRole::HealthMiddle}}) {
        EXPECT_EQ(health_role(b.health, b.max), b.role) << b.health << " of " << b.max;
    }
}

TEST(ScreenText, LogRolesKeepTheirMeaningOnScreen) {
    // The last row casts a number outside the roles listed here; it has to fall back to plain body
    // text.
    const std::pair<world::LogRole, TextRole> cases[] = {
        {world::LogRole::Body, TextRole::Body},
        {world::LogRole::Detail, TextRole::Detail},
        {world::LogRole::UnlockRequirement, TextRole::UnlockRequirement},
        {world::LogRole::Miss, TextRole::Miss},
        {world::LogRole::Training, TextRole::Training},
        {static_cast<world::LogRole>(200), TextRole::Body},
    };
    for (const auto& [log_role, role] : cases) {
        EXPECT_EQ(log_text_role(log_role), role) << static_cast<int>(log_role);
    }
}

// Every kind must word into one to five segments.
template <std::size_t... I>
void check_all_variants(std::index_sequence<I...>) {
    (
        [] {
            const ScreenText text{std::in_place_index<I>};
            const auto segments = screen_words(text);
            EXPECT_GE(segments.size(), 1u) << "kind " << I;
            EXPECT_LE(segments.size(), 5u) << "kind " << I;
        }(),
        ...);
}

TEST(ScreenText, EveryKindHasOneToFiveSegments) {
    // The indices come from the size of the variant, so a kind added to ScreenText is covered
    // without a change here.
    check_all_variants(std::make_index_sequence<std::variant_size_v<ScreenText>>{});
}

}  // namespace screen_text_test
}  // namespace tolvane::view
