/*
 * Checks how styled text is broken into lines and placed in a box. Each test hands segments, a box
 * and a fake measure to the layouter, then reads the returned block: its lines with their sizes
 * and positions, and its characters with their own x. The measure derives advances and heights
 * from the segment size alone, so the expected numbers can be worked out by hand and no font is
 * needed. Line ranges count characters, not bytes, and a hard break takes an index of its own
 * although it lies in no line's range.
 */
#include "view/text_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::view {
namespace text_layout_test {

// Letters advance by half the size, spaces by a fifth of it, line breaks by
// nothing; a line is 1.25 sizes tall with its baseline one size below its top.
// Every call is kept to check the order the layout measures in.
class HalfSizeMeasure final : public TextMeasure {
public:
    float advance(const TextSegment& segment, char32_t character) override {
        // Recorded before any return, so breaks of zero width count too. The list is not cleared
        // between layouts, so a test that reads it needs a fresh measure.
        measured.push_back(character);
        // A carriage return adds no width here, which is why "ab\rcd" is expected to be 40 wide:
        // four letters of 10 and nothing between them.
        if (character == U'\n' || character == U'\r') return 0.0f;
        if (character == U' ') return segment.size / 5.0f;
        return segment.size / 2.0f;
    }
    LineMetrics line_metrics(const TextSegment& segment) override {
        return LineMetrics{segment.size * 1.25f, segment.size};
    }
    std::u32string measured;
};

TextSegment seg(std::string text, float size = 20.0f) { return TextSegment{std::move(text), size, Face::Regular, {}}; }

// Without a width, lines break only at hard breaks and are aligned about x itself; without a
// height, the block is aligned about y.
TextLayout box(float x, float y, std::optional<float> width = std::nullopt, std::optional<float> height = std::nullopt) {
    TextLayout layout;
    layout.x = x;
    layout.y = y;
    layout.max_width = width;
    layout.max_height = height;
    return layout;
}

struct Line {
    // A half-open range of character indices. An empty line has first equal to end, such as {4, 4}
    // after the break in "log\n".
    std::size_t first, end;
    float width;
    // Widths are compared exactly, which works because sizes 20 and 40 give whole-number sums such
    // as 20 + 4 + 20 = 44.
    friend bool operator==(const Line&, const Line&) = default;
};

std::vector<Line> lines_of(const TextBlock& block) {
    std::vector<Line> lines;
    for (const TextLine& line : block.lines) lines.push_back(Line{line.first, line.end, line.width});
    return lines;
}

// At size 20 a letter is 10 wide and a space 4: "aa bb" is 44, "aa bb cc" 68.
TEST(TextLayout, BreaksLinesGreedilyAtWords) {
    // In a box 50 wide "aa bb" reaches 44 and its next space 48, but cc would reach 68, so the
    // first line ends at index 6, after the space, and reports 44. A box of 44 gives the same
    // lines, since the trailing space may hang over the edge. The border between "ab" and "cd ef"
    // is no place to break: abcd is one word of 40 and overflows the 30.
    const struct {
        const char* name;
        std::vector<TextSegment> segments;
        std::optional<float> width;
        std::vector<Line> lines;
    } cases[] = {
        {"the word that would cross the box moves down", {seg("aa bb cc")}, 50.0f, {{0, 6, 44.0f}, {6, 8, 20.0f}}},
        {"a line may fill the box exactly", {seg("aa bb cc")}, 44.0f, {{0, 6, 44.0f}, {6, 8, 20.0f}}},
        {"room for everything", {seg("aa bb cc")}, 68.0f, {{0, 8, 68.0f}}},
        {"no width: one line", {seg("aa bb cc dd ee ff")}, std::nullopt, {{0, 17, 140.0f}}},
        {"a word wider than the box stays whole", {seg("abcdefgh")}, 30.0f, {{0, 8, 80.0f}}},
        {"each long word on a line of its own", {seg("abcd efgh")}, 30.0f, {{0, 5, 40.0f}, {5, 9, 40.0f}}},
        {"words flow across segments", {seg("ab"), seg("cd ef")}, 30.0f, {{0, 5, 40.0f}, {5, 7, 20.0f}}},
        {"a word across sizes stays whole", {seg("ab", 40.0f), seg("c d")}, 45.0f, {{0, 4, 50.0f}, {4, 5, 10.0f}}},
        {"hard breaks break without a width", {seg("one\ntwo\nthree")}, std::nullopt,
         {{0, 3, 30.0f}, {4, 7, 30.0f}, {8, 13, 50.0f}}},
        {"a break across segments", {seg("one\n"), seg("two")}, std::nullopt, {{0, 3, 30.0f}, {4, 7, 30.0f}}},
        {"a leading break gives an empty first line", {seg("\nlog")}, std::nullopt, {{0, 0, 0.0f}, {1, 4, 30.0f}}},
        {"a trailing break gives an empty last line", {seg("log\n")}, std::nullopt, {{0, 3, 30.0f}, {4, 4, 0.0f}}},
        {"trailing spaces stay on the line but not in its width", {seg("ab   ")}, std::nullopt, {{0, 5, 20.0f}}},
        {"a carriage return is a space, not a break", {seg("ab\rcd")}, std::nullopt, {{0, 5, 40.0f}}},
        {"a two-byte character is one character", {seg("\xC3\x85x")}, std::nullopt, {{0, 2, 20.0f}}},
        {"nothing at all", {}, 10.0f, {}},
    };
    for (const auto& c : cases) {
        HalfSizeMeasure measure;
        TextLayouter layouter;
        EXPECT_EQ(lines_of(layouter.lay_out(c.segments, box(0.0f, 0.0f, c.width), measure)), c.lines) << c.name;
    }
}

// "ab" at size 40 and "c" at 20 make one word 50 wide; " d" adds 14.
TEST(TextLayout, AWordAcrossSizesIsMeasuredWhole) {
    const std::vector<TextSegment> text{seg("ab", 40.0f), seg("c d")};
    HalfSizeMeasure measure;
    TextLayouter layouter;
    EXPECT_EQ(lines_of(layouter.lay_out(text, box(0.0f, 0.0f, 64.0f), measure)), (std::vector<Line>{{0, 5, 64.0f}}));
    // Half a unit less than the needed 64 sends d to the second line; the space stays on the first
    // but drops out of its width.
    EXPECT_EQ(lines_of(layouter.lay_out(text, box(0.0f, 0.0f, 63.5f), measure)),
              (std::vector<Line>{{0, 4, 50.0f}, {4, 5, 10.0f}}));
}

TEST(TextLayout, MeasuresEveryCharacterOnceInOrder) {
    HalfSizeMeasure measure;
    TextLayouter layouter;
    const TextBlock& block =
        layouter.lay_out(std::vector{seg("a b\n"), seg("\xC3\x85\r", 10.0f), seg("c")}, box(0.0f, 0.0f), measure);
    EXPECT_EQ(measure.measured, U"a b\n\u00C5\rc");
    // Breaks and carriage returns keep their place in the list: a, the space, b and the break take
    // 0 to 3, the two-byte letter 4, the carriage return 5 and c 6.
    ASSERT_EQ(block.characters.size(), 7u);
    EXPECT_EQ(block.characters[4].character, U'\u00C5');
    EXPECT_EQ(block.characters[4].segment, 1u);
    EXPECT_FLOAT_EQ(block.characters[4].advance, 5.0f);
    EXPECT_EQ(block.characters[6].segment, 2u);
}

// Lines take the tallest segment on them; an empty line takes the height of
// the break that ends it.
TEST(TextLayout, LineHeightsAndBaselinesComeFromTheSegmentsOnTheLine) {
    HalfSizeMeasure measure;
    TextLayouter layouter;
    const TextBlock& block = layouter.lay_out(
        std::vector{seg("a", 20.0f), seg("B\n", 40.0f), seg("\n", 8.0f), seg("c", 20.0f)}, box(5.0f, 7.0f), measure);
    // The break after B ends the first line and the size 8 break ends the empty second one, which
    // leaves c alone on the third.
    ASSERT_EQ(block.lines.size(), 3u);
    EXPECT_FLOAT_EQ(block.lines[0].height, 50.0f);
    EXPECT_FLOAT_EQ(block.lines[0].top, 7.0f);
    // The larger segment sets the baseline for the whole line: 7 + 40.
    EXPECT_FLOAT_EQ(block.lines[0].baseline, 47.0f);
    EXPECT_FLOAT_EQ(block.lines[1].height, 10.0f) << "the empty line is as tall as its size 8 break";
    EXPECT_FLOAT_EQ(block.lines[1].top, 57.0f);
    EXPECT_FLOAT_EQ(block.lines[2].height, 25.0f);
    EXPECT_FLOAT_EQ(block.lines[2].top, 67.0f);
    EXPECT_FLOAT_EQ(block.lines[2].baseline, 87.0f);
    // The heights add up as 50 + 10 + 25. The block's width is that of its widest line, 10 for a
    // and 20 for B.
    EXPECT_FLOAT_EQ(block.height, 85.0f);
    EXPECT_FLOAT_EQ(block.width, 30.0f);
    EXPECT_FLOAT_EQ(block.characters[1].x, 15.0f) << "B follows a, 10 wide, from x = 5";
}

TEST(TextLayout, AlignsEachLineAndTheBlockInTheBox) {
    // Lines "aa" (20 wide) and "bbbb" (40 wide), 25 tall each.
    const std::vector<TextSegment> text{seg("aa\nbbbb")};
    // The box starts at (10, 20). Centred, "aa" starts at 10 + (100 - 20) / 2 = 50; to the right,
    // at 110 - 20 = 90. The block is 50 tall, so middle puts its top at 20 + 150 / 2 = 95 and
    // bottom at 220 - 50 = 170. With no width, half of each line lies left of x = 10; with no
    // height, the block ends at y = 20 and starts at -30.
    const struct {
        const char* name;
        std::optional<float> width, height;
        HorizontalAlign horizontal;
        VerticalAlign vertical;
        float left0, left1, top0;
    } cases[] = {
        {"left and top", 100.0f, 200.0f, HorizontalAlign::Left, VerticalAlign::Top, 10.0f, 10.0f, 20.0f},
        {"centre", 100.0f, 200.0f, HorizontalAlign::Centre, VerticalAlign::Top, 50.0f, 40.0f, 20.0f},
        {"right", 100.0f, 200.0f, HorizontalAlign::Right, VerticalAlign::Top, 90.0f, 70.0f, 20.0f},
        {"middle", 100.0f, 200.0f, HorizontalAlign::Left, VerticalAlign::Middle, 10.0f, 10.0f, 95.0f},
        {"bottom", 100.0f, 200.0f, HorizontalAlign::Left, VerticalAlign::Bottom, 10.0f, 10.0f, 170.0f},
        {"centre about x without a width", std::nullopt, 200.0f, HorizontalAlign::Centre, VerticalAlign::Top, 0.0f,
         -10.0f, 20.0f},
        {"bottom about y without a height", 100.0f, std::nullopt, HorizontalAlign::Right, VerticalAlign::Bottom, 90.0f,
         70.0f, -30.0f},
    };
    for (const auto& c : cases) {
        HalfSizeMeasure measure;
        TextLayouter layouter;
        TextLayout layout = box(10.0f, 20.0f, c.width, c.height);
        layout.horizontal_align = c.horizontal;
        layout.vertical_align = c.vertical;
        const TextBlock& block = layouter.lay_out(text, layout, measure);
        ASSERT_EQ(block.lines.size(), 2u) << c.name;
        EXPECT_FLOAT_EQ(block.lines[0].left, c.left0) << c.name;
        EXPECT_FLOAT_EQ(block.lines[1].left, c.left1) << c.name;
        EXPECT_FLOAT_EQ(block.lines[0].top, c.top0) << c.name;
        EXPECT_FLOAT_EQ(block.lines[1].top, c.top0 + 25.0f) << c.name;
        // The two a's and the break take indices 0 to 2.
        EXPECT_FLOAT_EQ(block.characters[3].x, c.left1) << c.name << ": the first b starts its line";
        EXPECT_FLOAT_EQ(block.characters[4].x, c.left1 + 10.0f) << c.name;
    }
}

// Bottom-aligned lines are placed from the bottom edge up, so lines added
// above never move the ones below, not even by a rounding step: the tops are
// compared exactly, with heights that do not add up evenly in floats.
TEST(TextLayout, LinesAddedAboveABottomAlignedBlockMoveNothingBelow) {
    TextLayout layout = box(0.0f, 0.1f, 300.0f, 184.3f);
    layout.vertical_align = VerticalAlign::Bottom;
    std::vector<TextSegment> text;
    // Each segment begins with its own break, so six segments make seven lines.
    for (int i = 0; i < 6; ++i) text.push_back(seg("\nline " + std::to_string(i), 13.7f + static_cast<float>(i) * 0.3f));
    HalfSizeMeasure measure;
    TextLayouter layouter;
    // The lines are copied, so this result survives the second layout by the same layouter.
    const std::vector<TextLine> few = layouter.lay_out(text, layout, measure).lines;
    // The added lines are 11.1 * 1.25 = 13.875 tall, about 555 together. That is more than the box
    // holds, so they must run out above its top rather than push the later lines down.
    for (int i = 0; i < 40; ++i) text.insert(text.begin(), seg("\nolder " + std::to_string(i), 11.1f));
    const std::vector<TextLine> many = layouter.lay_out(text, layout, measure).lines;
    ASSERT_EQ(many.size(), few.size() + 40);
    // The first line of the few is the empty one before "line 0"; in the many
    // "older 39" ends there instead, so the lines compared start after it.
    for (std::size_t n = 1; n < few.size(); ++n) {
        EXPECT_EQ(many[n + 40].top, few[n].top) << n;
        EXPECT_EQ(many[n + 40].baseline, few[n].baseline) << n;
    }
    // The last line ends on the box's bottom edge, 0.1 + 184.3.
    EXPECT_FLOAT_EQ(few.back().top + few.back().height, 184.4f);
}

}  // namespace text_layout_test
}  // namespace tolvane::view
