#pragma once
// Text layout without pixels: runs of text are broken into lines at word
// boundaries and the lines aligned in a box, from the advances a measuring
// function gives. Whoever draws the text measures it with its own fonts and
// then only has to put each character's glyph where the layout says.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "view/text_segment.hpp"

namespace tolvane::view {

enum class HorizontalAlign : std::uint8_t { Left = 0, Centre = 1, Right = 2 };
enum class VerticalAlign : std::uint8_t { Top = 0, Middle = 1, Bottom = 2 };

// The box a text is laid out in, in window pixels.
struct TextLayout {
    float x = 0.0f;
    float y = 0.0f;
    // Width of the box: lines wrap before a word that would cross it and are
    // aligned within it. Absent: lines break only at "\n", and centre/right
    // alignment is about x itself.
    std::optional<float> max_width;
    // Height of the box the block of lines is aligned in. Absent: middle and
    // bottom alignment are about y itself.
    std::optional<float> max_height;
    HorizontalAlign horizontal_align = HorizontalAlign::Left;
    VerticalAlign vertical_align = VerticalAlign::Top;
    std::uint8_t wrap_style = 0;    // 0: wrap at word boundaries (the only style)
    bool wrap_hard_breaks = true;   // "\n" always starts a new line
};

// The height of a line of a segment's face at its size, and how far its
// baseline lies below the line's top.
struct LineMetrics {
    float height = 0.0f;
    float ascent = 0.0f;
};

// What the layout needs to know of how the text will be drawn.
class TextMeasure {
public:
    // The pen's advance over the character in the segment's face and size.
    // Called once for every character of the text, line breaks included, in
    // order, so a painter can keep what it looked up for each in step.
    virtual float advance(const TextSegment& segment, char32_t character) = 0;
    virtual LineMetrics line_metrics(const TextSegment& segment) = 0;

protected:
    ~TextMeasure() = default;
};

// One character as laid out.
struct PlacedCharacter {
    char32_t character = 0;
    std::uint32_t segment = 0;  // index into the segments laid out
    float advance = 0.0f;
    float x = 0.0f;             // the pen position it is drawn at
};

struct TextLine {
    float left = 0.0f;      // x of the line's first pen position after alignment
    float top = 0.0f;
    float width = 0.0f;     // advance width without trailing spaces
    float height = 0.0f;    // from the faces' line metrics at the sizes used on the line
    float baseline = 0.0f;
    std::size_t first = 0;  // the line's characters: [first, end), trailing spaces
    std::size_t end = 0;    // included, the "\n" that ends it not
};

struct TextBlock {
    std::vector<PlacedCharacter> characters;  // every character of the text, in order
    std::vector<TextLine> lines;
    float width = 0.0f;   // widest line
    float height = 0.0f;  // sum of the line heights
};

// Lays text out into a block it keeps, so that laying out a steady frame's
// texts again allocates nothing.
class TextLayouter {
public:
    // Greedy word wrapping: a line ends at "\n" and before a word that would
    // cross the box's width, unless the word is the first on its line (a word
    // longer than the box then overflows rather than being split). The result
    // is reused by the next call.
    const TextBlock& lay_out(std::span<const TextSegment> segments, const TextLayout& box, TextMeasure& measure);

    const TextBlock& block() const { return block_; }

private:
    void measure_characters(std::span<const TextSegment> segments, TextMeasure& measure);
    void break_lines(std::optional<float> max_width);
    void place(const TextLayout& box);

    // A line before alignment.
    struct Line {
        std::size_t first = 0;
        std::size_t end = 0;
        float width = 0.0f;
        float height = 0.0f;
        float ascent = 0.0f;
    };
    std::vector<LineMetrics> segment_metrics_;
    std::vector<Line> lines_;
    TextBlock block_;
};

}  // namespace tolvane::view
