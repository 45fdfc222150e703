/*
 * Checks the size, face and colour given to each segment of the log messages and screen texts. A
 * table pairs every text with the looks expected of its segments in order, and one test walks it,
 * styling each text and comparing the result with the table. The words are not spelled out there:
 * they are compared with what the unstyled wording functions return, so a change of wording leaves
 * the table valid as long as the number of segments stays the same. A second test covers appending
 * to a list that already has content.
 */
#include "view/text_style.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "world/localization.hpp"

namespace tolvane::view {
namespace text_style_test {

using world::FighterKind;
using world::FighterName;
using world::Stat;
namespace msg = world::msg;

// The colours as the screens show them, written out here rather than taken
// from the constants under test.
constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kPale{238, 238, 238, 255};
constexpr Colour kGrey{153, 153, 153, 255};
constexpr Colour kIdleGrey{119, 119, 119, 255};
constexpr Colour kTrainingGreen{68, 221, 68, 255};
// The cases pin these health colours at sample points: 0 and 1 of 5 are red, 3 of 5 and 2 of 3
// orange, 4 and 5 of 5 green. The exact limits between them are not tested.
constexpr Colour kHealthRed{204, 51, 34, 255};
constexpr Colour kHealthOrange{238, 170, 34, 255};
constexpr Colour kHealthGreen{102, 204, 51, 255};

// The face comes last here so that it can default to regular, while TextStyle itself takes it
// before the colour.
TextStyle style(float size, Colour colour, Face face = Face::Regular) { return TextStyle{size, face, colour}; }

// Every log message and screen text the wording tests word, with the look of
// each of its segments in order.
struct LookCase {
    const char* name;
    // Log messages and screen texts are separate types, so the test visits this variant and lets
    // overloading choose the matching styling and wording functions.
    std::variant<world::Message, ScreenText> text;
    std::vector<TextStyle> expected;
};

// The first number is the full health of 5 that the case names count against, the second the
// current health. Only the latter varies between the player cases.
screen::FighterInfo astronaut_info(std::int32_t health) {
    return screen::FighterInfo{5, health, 10, 10, 10, 0, FighterKind::Astronaut};
}

// The words alone, as the log and the screens word them.
std::vector<std::string> words_of(const world::Message& message) {
    std::vector<std::string> texts;
    for (const world::WordSegment& word : world::localize(message)) texts.push_back(word.text);
    return texts;
}
// The same for screen texts, which get their words from screen_words instead of localize.
std::vector<std::string> words_of(const ScreenText& text) {
    std::vector<std::string> texts;
    for (const WordRun& word : screen_words(text)) texts.push_back(word.text);
    return texts;
}

std::vector<LookCase> look_cases() {
    const TextStyle body = style(16, kWhite);
    const TextStyle heading = style(18, kWhite);
    const TextStyle detail = style(14, kGrey);
    // Equal to heading in value, but named apart so that the look of table cells can change
    // without touching the headings.
    const TextStyle cell = style(18, kWhite);
    // A fighter's panel has five segments, and only the third, the health, changes colour.
    auto info = [&](Colour health) {
        return std::vector<TextStyle>{heading, body, style(20, health), style(14, kWhite), body};
    };
    std::vector<LookCase> cases;
    cases.push_back({"hit", msg::Hit{2, 6, 10, 10, FighterKind::Astronaut, FighterKind::Roach}, {body, detail}});
    cases.push_back({"miss is pale", msg::Miss{2, 10, 14, FighterKind::Astronaut, FighterKind::RockMan},
                     {style(16, kPale), detail}});
    cases.push_back({"incapacitated", msg::Incapacitated{FighterKind::SuperiorMetalBeing}, {body}});
    cases.push_back({"unlocked", msg::DoorUnlocked{8, 1, 10}, {body, detail}});
    // The first number less the last gives the thresholds 5, 6 and 7. All three expect the same
    // two looks, whatever the wording does.
    cases.push_back({"unlock failed, threshold 5", msg::UnlockFailed{15, 3, 10}, {body, style(16, kGrey)}});
    cases.push_back({"unlock failed, threshold 6", msg::UnlockFailed{16, 5, 10}, {body, style(16, kGrey)}});
    cases.push_back({"unlock failed, threshold 7", msg::UnlockFailed{17, 6, 10}, {body, style(16, kGrey)}});
    cases.push_back({"player at full health", astronaut_info(5), info(kHealthGreen)});
    cases.push_back({"player at 1 of 5 is red", astronaut_info(1), info(kHealthRed)});
    cases.push_back({"player at 3 of 5 is orange", astronaut_info(3), info(kHealthOrange)});
    cases.push_back({"player at 4 of 5 is green", astronaut_info(4), info(kHealthGreen)});
    // Zero health still yields all five segments, with the health in red.
    cases.push_back({"dead player", astronaut_info(0), info(kHealthRed)});
    cases.push_back({"enemy at 2 of 3", screen::FighterInfo{3, 2, 10, 13, 8, 4, FighterKind::Roach}, info(kHealthOrange)});
    cases.push_back({"player incapacitated", screen::PlayerIncapacitated{FighterName::custom("Zed")}, {heading, body}});
    cases.push_back({"treasure found", screen::TreasureFound{}, {heading, body}});
    for (Stat stat : {Stat::Arm, Stat::Leg, Stat::Finger}) {
        cases.push_back({"trained", msg::StatTrained{stat, FighterKind::Astronaut}, {style(16, kTrainingGreen)}});
    }
    // The stat is cast from a bare 7 instead of named, and the text must still come out as one
    // plain segment.
    cases.push_back({"choice", screen::StatChoice{static_cast<Stat>(7)}, {body}});
    cases.push_back({"description", screen::StatDescription{Stat::Leg}, {body, style(14, kWhite)}});
    cases.push_back({"intro", screen::LevelIntro{1}, {heading, body}});
    cases.push_back({"intro past the last depth", screen::LevelIntro{3}, {heading, body}});
    cases.push_back({"name prompt", screen::NamePrompt{}, {heading}});
    cases.push_back({"finish time", screen::EntryFinishTime{3725}, {cell}});
    // Default-constructed, so it carries no time, yet the cell looks the same as one that does.
    cases.push_back({"finish time of a death", screen::EntryFinishTime{}, {cell}});
    cases.push_back({"entry name", screen::EntryName{{U'A', U'B', U'7'}}, {cell}});
    cases.push_back({"treasure", screen::EntryTreasure{-12}, {cell}});
    cases.push_back({"leaderboards empty", screen::LeaderboardsEmpty{}, {body}});
    cases.push_back({"typed character", screen::Glyph{U'\u00C5'}, {style(100, kWhite)}});
    cases.push_back({"cursor being typed", screen::Glyph{U'_'}, {style(100, kWhite)}});
    // The character is the same underscore as in the case before; the flag alone turns it grey.
    cases.push_back({"idle cursor", screen::Glyph{U'_', true}, {style(100, kIdleGrey)}});
    cases.push_back({"confirm is bold", screen::ConfirmButton{}, {style(18, kWhite, Face::Bold)}});
    cases.push_back({"erase", screen::EraseButton{}, {style(16, kWhite)}});
    cases.push_back({"new run", screen::NewRunButton{}, {style(16, kWhite)}});
    cases.push_back({"quit", screen::QuitButton{}, {style(16, kWhite)}});
    cases.push_back({"submit", screen::SubmitButton{}, {style(14, kWhite)}});
    cases.push_back({"sort by", screen::SortByButton{}, {style(14, kWhite)}});
    cases.push_back({"table switch", screen::TableSwitchButton{}, {style(14, kWhite)}});
    cases.push_back({"seed over the table", screen::SeedHeading{20261215, true}, {style(18, kWhite)}});
    cases.push_back({"title is bold", screen::LeaderboardsTitle{}, {style(24, kWhite, Face::Bold)}});
    // The headers are distinct types, so each is wrapped in ScreenText to give the list a single
    // element type to loop over.
    for (ScreenText header : {ScreenText{screen::NameHeader{}}, ScreenText{screen::TreasureHeader{}},
                              ScreenText{screen::FinishTimeHeader{}}}) {
        cases.push_back({"header is bold", header, {style(18, kWhite, Face::Bold)}});
    }
    return cases;
}

TEST(TextStyle, EachMessageLooksAsOnScreen) {
    for (const LookCase& c : look_cases()) {
        // Each visit passes the value inside the variant to a generic lambda, so the overload is
        // picked by its type.
        const std::vector<TextSegment> segments =
            std::visit([](const auto& text) { return styled_text(text); }, c.text);
        const std::vector<std::string> words = std::visit([](const auto& text) { return words_of(text); }, c.text);
        // Both counts are asserted, not just expected, because the loop below indexes the expected
        // looks and the words by segment number. A mismatch ends the test at that case.
        ASSERT_EQ(segments.size(), c.expected.size()) << c.name;
        ASSERT_EQ(segments.size(), words.size()) << c.name;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].text, words[i]) << c.name << " segment " << i;
            EXPECT_EQ(segments[i].size, c.expected[i].size) << c.name << " segment " << i;
            EXPECT_EQ(segments[i].font, c.expected[i].face) << c.name << " segment " << i;
            EXPECT_EQ(segments[i].colour, c.expected[i].colour) << c.name << " segment " << i;
        }
    }
}

// Appending must leave the first segment alone and add the new ones behind it in call order. The
// log message ends in a line break that belongs to its text, while the stat choice has none, so
// the break has to come from the wording and not from the append.
TEST(TextStyle, AppendKeepsWhatIsThereAndMovesEveryWord) {
    std::vector<TextSegment> out{TextSegment{"before", 14.0f, Face::Regular, kWhite}};
    append_styled_text(world::Message{msg::Incapacitated{FighterKind::Slime}}, out);
    append_styled_text(screen::StatChoice{Stat::Arm}, out);
    const std::vector<TextSegment> expected{TextSegment{"before", 14.0f, Face::Regular, kWhite},
                                            TextSegment{"Slime is incapacitated.\n", 16.0f, Face::Regular, kWhite},
                                            TextSegment{"+2 to Arm", 16.0f, Face::Regular, kWhite}};
    EXPECT_EQ(out, expected);
}

}  // namespace text_style_test
}  // namespace tolvane::view
