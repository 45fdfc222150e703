/*
 * Checks the message log at the bottom of the screen: where its panel lies, how an entry is
 * worded, and how much of a long log LogLines words. An entry becomes coloured text segments, and
 * LogLines.update joins those of the newest entries, starting at first_entry. The long-log test
 * lays out both that suffix and the whole log with a made-up font and compares them line by line
 * from the bottom.
 */
#include "view/log_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::view {
namespace log_lines_test {

using world::FighterKind;
using world::GameLog;
using world::Stat;
namespace msg = world::msg;

constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kGrey{153, 153, 153, 255};
constexpr Colour kTrainingGreen{68, 221, 68, 255};

// Letters advance by half the size and spaces by a fifth; a line is 1.25
// sizes tall. Wrapping in a narrow panel then depends on the words, as with
// a real font.
class HalfSizeMeasure final : public TextMeasure {
public:
    // Line breaks take no width, so they cannot push a line over the limit. At size 14 a letter is
    // 7 wide and a space 2.8.
    float advance(const TextSegment& segment, char32_t character) override {
        if (character == U'\n' || character == U'\r') return 0.0f;
        return character == U' ' ? segment.size / 5.0f : segment.size / 2.0f;
    }
    LineMetrics line_metrics(const TextSegment& segment) override {
        return LineMetrics{segment.size * 1.25f, segment.size};
    }
};

// Cycles through four kinds of message so that neighbouring entries differ in length. Times never
// go back: entries 0 and 1 are at time 1, entries 2 and 3 at time 2.
GameLog sample_log(std::size_t entries) {
    GameLog log;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint64_t time = 1 + i / 2;
        switch (i % 4) {
            case 0: log.push(time, msg::Hit{3, 5, 11, 10, FighterKind::Astronaut, FighterKind::Slime}); break;
            case 1: log.push(time, msg::StatTrained{Stat::Arm, FighterKind::Astronaut}); break;
            case 2: log.push(time, msg::Incapacitated{FighterKind::RockMan}); break;
            default: log.push(time, msg::UnlockFailed{18, 2, 11}); break;
        }
    }
    return log;
}

TEST(LogLines, PanelSitsAlongTheBottomEdge) {
    // The panel keeps 10 pixels from the edges and is 192 high: 800 - 20 = 780 wide, with its top
    // at 600 - 192 - 10 = 398. A smaller window changes the width and the top, not the height.
    EXPECT_EQ(log_panel_rect(800, 600), (LogPanelRect{10, 398, 780, 192}));
    EXPECT_EQ(log_panel_rect(400, 300), (LogPanelRect{10, 98, 380, 192}));
    const TextLayout layout = log_panel_layout(800, 600);
    // The text is set in by 4 pixels on each side: 10 + 4, 398 + 4, 780 - 8 and 192 - 8.
    EXPECT_EQ(layout.x, 14.0f);
    EXPECT_EQ(layout.y, 402.0f);
    EXPECT_EQ(layout.max_width, 772.0f);
    EXPECT_EQ(layout.max_height, 184.0f);
    EXPECT_EQ(layout.horizontal_align, HorizontalAlign::Left);
    EXPECT_EQ(layout.vertical_align, VerticalAlign::Bottom);
}

TEST(LogLines, AnEntryIsABreakItsTimeAndItsMessage) {
    std::vector<TextSegment> out;
    // Both times are whole days, which leaves the clock at 05:31:00. Day 1 reads 21 and day 80
    // reads 100: the day number runs on without changing the month. The unlocking threshold is 16
    // - 12 = 4.
    append_log_entry(world::LogEntry{86400, msg::DoorUnlocked{16, 6, 12}}, out);
    // Appends to the same list, so the first entry's segments must stay in front. A message may
    // end without a line break, as this one does, because the next entry brings its own.
    append_log_entry(world::LogEntry{80ULL * 86400, msg::StatTrained{Stat::Leg, FighterKind::Astronaut}}, out);
    const std::vector<TextSegment> expected{
        {"\n", 14.0f, Face::Regular, kWhite},
        {" ::: 21XX-03-21 T 05:31:00 :::\n", 14.0f, Face::Regular, kWhite},
        {"Door unlocked with a roll of 6.\n", 16.0f, Face::Regular, kWhite},
        {"The threshold for unlocking was 4, from Lock 16 - Finger 12.\n", 14.0f, Face::Regular, kGrey},
        {"\n", 14.0f, Face::Regular, kWhite},
        {" ::: 21XX-03-100 T 05:31:00 :::\n", 14.0f, Face::Regular, kWhite},
        {"Astronaut's Leg improved by +1. Regular walks are good for your health!", 16.0f, Face::Regular,
         kTrainingGreen},
    };
    EXPECT_EQ(out, expected);
}

TEST(LogLines, AShortLogIsWordedWhole) {
    // With no entries the wording must be empty, and up to eight entries nothing may be skipped.
    for (std::size_t entries : {0u, 1u, 8u}) {
        const GameLog log = sample_log(entries);
        std::vector<TextSegment> whole;
        for (const world::LogEntry& entry : log.entries) append_log_entry(entry, whole);
        HalfSizeMeasure measure;
        LogLines lines;
        EXPECT_EQ(lines.update(log, 800, 600, measure), whole) << entries;
        EXPECT_EQ(lines.first_entry(), 0u) << entries;
    }
}

// The worded suffix must place every line that can reach the panel exactly
// where the whole log would place it, and start far enough above the panel.
TEST(LogLines, ALongLogIsWordedFromWhereThePanelStops) {
    struct Case {
        std::uint32_t width, height;
        std::size_t entries;
    };
    // The cases cover a log far longer than the panel, a narrow window where lines wrap more
    // often, and a wide, low one.
    for (const Case c : {Case{800, 600, 40}, Case{800, 600, 5000}, Case{330, 260, 300}, Case{1500, 400, 64}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << ", " << c.entries << " entries");
        const GameLog log = sample_log(c.entries);
        HalfSizeMeasure measure;
        LogLines lines;
        const std::vector<TextSegment> suffix = lines.update(log, c.width, c.height, measure);
        // At 0 the suffix would be the whole log, and the comparison below would prove nothing.
        ASSERT_GT(lines.first_entry(), 0u);
        EXPECT_LE(c.entries - lines.first_entry(), 32u) << "a dozen entries fill the panel; a few more are worded";

        // The suffix has to begin at the start of an entry, never inside one.
        std::vector<TextSegment> expected_suffix;
        for (std::size_t i = lines.first_entry(); i < log.entries.size(); ++i) {
            append_log_entry(log.entries[i], expected_suffix);
        }
        EXPECT_EQ(suffix, expected_suffix);

        std::vector<TextSegment> whole;
        for (const world::LogEntry& entry : log.entries) append_log_entry(entry, whole);
        const TextLayout layout = log_panel_layout(c.width, c.height);
        TextLayouter whole_layouter, suffix_layouter;
        const std::vector<TextLine> all = whole_layouter.lay_out(whole, layout, measure).lines;
        const std::vector<TextLine> shown = suffix_layouter.lay_out(suffix, layout, measure).lines;
        ASSERT_GT(shown.size(), 1u);
        ASSERT_LE(shown.size(), all.size());
        const float panel_top = static_cast<float>(log_panel_rect(c.width, c.height).y);
        EXPECT_LE(shown[1].top, panel_top - 32.0f);
        const std::size_t offset = all.size() - shown.size();
        for (std::size_t n = 1; n < shown.size(); ++n) {
            // Compared exactly, not within a tolerance, so that skipping old entries cannot shift
            // the text even slightly.
            EXPECT_EQ(shown[n].top, all[n + offset].top) << n;
            EXPECT_EQ(shown[n].left, all[n + offset].left) << n;
            EXPECT_EQ(shown[n].width, all[n + offset].width) << n;
            // Only the length of the range is compared, since the suffix starts later in the log
            // than the whole text does.
            EXPECT_EQ(shown[n].end - shown[n].first, all[n + offset].end - all[n + offset].first) << n;
        }
    }
}

}  // namespace log_lines_test
}  // namespace tolvane::view
