/*
 * Turns styled segments into positioned characters and lines in three passes that share the
 * layouter's members. The first flattens the segments into one list of measured characters, the
 * second cuts that list into index ranges, and the third aligns the ranges in the box and gives
 * the characters their pen positions. Each pass reads what the one before it left, so their order
 * is fixed. The lists are cleared rather than replaced, which keeps their storage for the next
 * text.
 */
#include "view/text_layout.hpp"

#include <algorithm>

#include "world/utf8.hpp"

namespace tolvane::view {
namespace {

// A line feed is left out because break_lines must end a line there. Anything else not listed,
// such as a no-break space, counts as part of a word.
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r'; }

}  // namespace

void TextLayouter::measure_characters(std::span<const TextSegment> segments, TextMeasure& measure) {
    block_.characters.clear();
    segment_metrics_.clear();
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const TextSegment& segment = segments[s];
        // An empty segment gets an entry too, so that a character's segment number indexes this
        // list directly.
        segment_metrics_.push_back(measure.line_metrics(segment));
        for (std::size_t i = 0; i < segment.text.size();) {
            // The call moves i past the character it decodes; the loop has no step of its own.
            const char32_t c = world::utf8::next(segment.text, i);
            block_.characters.push_back(
                PlacedCharacter{c, static_cast<std::uint32_t>(s), measure.advance(segment, c), 0.0f});
        }
    }
}

void TextLayouter::break_lines(std::optional<float> max_width) {
    const std::vector<PlacedCharacter>& items = block_.characters;
    lines_.clear();
    const auto metrics_of = [&](std::uint32_t segment, float& height, float& ascent) {
        const LineMetrics& metrics = segment_metrics_[segment];
        // Height and ascent are raised separately, so on a line of mixed sizes each may come from
        // a different segment.
        height = std::max(height, metrics.height);
        ascent = std::max(ascent, metrics.ascent);
    };

    Line line;
    float pen = 0.0f;
    bool has_word = false;
    const auto finish = [&](std::size_t end, const PlacedCharacter* newline) {
        line.end = end;
        // Spaces count towards the height as well, though not towards the width.
        for (std::size_t k = line.first; k < end; ++k) metrics_of(items[k].segment, line.height, line.ascent);
        // An empty line still takes the height of the break that ends it.
        if (line.first == end && newline) metrics_of(newline->segment, line.height, line.ascent);
        lines_.push_back(line);
        line = Line{};
        // A line feed is skipped and belongs to no line, while a wrapped line hands over directly
        // to the word that did not fit.
        line.first = newline ? end + 1 : end;
        pen = 0.0f;
        has_word = false;
    };

    std::size_t i = 0;
    while (i < items.size()) {
        const PlacedCharacter& item = items[i];
        if (item.character == U'\n') {
            finish(i, &item);
            ++i;
            continue;
        }
        if (is_space(item.character)) {
            pen += item.advance;
            ++i;
            continue;
        }
        std::size_t j = i;
        float word = 0.0f;
        // The scan ignores segment boundaries, so a word that changes style halfway is never split
        // there.
        while (j < items.size() && items[j].character != U'\n' && !is_space(items[j].character)) {
            word += items[j].advance;
            ++j;
        }
        // With a width of 50 and advances of 10, "ab cd ef" keeps "cd", as 30 + 20 does not exceed
        // 50, but breaks before "ef" at 60 + 20. The first line is then [0, 6) with its trailing
        // space.
        if (max_width && has_word && pen + word > *max_width) {
            finish(i, nullptr);
        }
        pen += word;
        // Set only after a word, so spaces that follow the last one move the pen but do not widen
        // the line.
        line.width = pen;
        has_word = true;
        i = j;
    }
    // The last line: whatever follows the last break, or an empty line after
    // a text that ends in one.
    if (line.first < items.size() || (!items.empty() && items.back().character == U'\n')) {
        const PlacedCharacter* last_newline = nullptr;
        if (line.first == items.size() && !items.empty()) last_newline = &items.back();
        line.end = items.size();
        for (std::size_t k = line.first; k < line.end; ++k) metrics_of(items[k].segment, line.height, line.ascent);
        if (line.first == line.end && last_newline) metrics_of(last_newline->segment, line.height, line.ascent);
        lines_.push_back(line);
    }
}

void TextLayouter::place(const TextLayout& box) {
    TextBlock& out = block_;
    out.lines.clear();
    out.width = 0.0f;
    out.height = 0.0f;
    for (const Line& line : lines_) {
        out.width = std::max(out.width, line.width);
        out.height += line.height;
    }
    const float box_width = box.max_width.value_or(0.0f);
    const float box_height = box.max_height.value_or(0.0f);
    float top = box.y;
    switch (box.vertical_align) {
        case VerticalAlign::Top: break;
        // A block taller than the box sticks out equally at both ends: 40 in a box of 30 starts 5
        // above it.
        case VerticalAlign::Middle: top += (box_height - out.height) / 2.0f; break;
        case VerticalAlign::Bottom: top += box_height - out.height; break;
    }
    // Bottom-aligned lines are stacked upwards from the box's bottom edge, so
    // a line's place depends only on the lines below it: older lines added
    // above (a growing log) never shift the newest ones by a rounding step.
    out.lines.resize(lines_.size());
    if (box.vertical_align == VerticalAlign::Bottom) {
        float edge = box.y + box_height;
        for (std::size_t n = lines_.size(); n-- > 0;) {
            edge -= lines_[n].height;
            out.lines[n].top = edge;
        }
    } else {
        for (std::size_t n = 0; n < lines_.size(); ++n) {
            out.lines[n].top = top;
            top += lines_[n].height;
        }
    }
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        const Line& line = lines_[n];
        // Read back before the whole TextLine is overwritten below.
        top = out.lines[n].top;
        float left = box.x;
        switch (box.horizontal_align) {
            case HorizontalAlign::Left: break;
            case HorizontalAlign::Centre: left += (box_width - line.width) / 2.0f; break;
            case HorizontalAlign::Right: left += box_width - line.width; break;
        }
        out.lines[n] = TextLine{left, top, line.width, line.height, top + line.ascent, line.first, line.end};
        float pen = 0.0f;
        // Line feeds lie outside every range and keep the x of 0 they were given when measured.
        for (std::size_t k = line.first; k < line.end; ++k) {
            PlacedCharacter& character = out.characters[k];
            character.x = left + pen;
            pen += character.advance;
        }
    }
}

const TextBlock& TextLayouter::lay_out(std::span<const TextSegment> segments, const TextLayout& box,
                                       TextMeasure& measure) {
    measure_characters(segments, measure);
    break_lines(box.max_width);
    place(box);
    return block_;
}

}  // namespace tolvane::view
