#include "view/log_lines.hpp"

#include "view/screen_text.hpp"
#include "view/text_style.hpp"

namespace tolvane::view {
namespace {

// How far above the panel the first line of the worded suffix must end. The
// line there stands in for the previous entry's last line, which would be
// drawn at the same place; the margin keeps even glyphs reaching beyond their
// line box out of the panel.
constexpr float kHiddenMargin = 32.0f;

// Entries worded in the first try; doubled until the suffix is tall enough.
constexpr std::size_t kFirstSuffix = 8;

}  // namespace

LogPanelRect log_panel_rect(std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    return LogPanelRect{10, static_cast<std::int32_t>(h - 202), static_cast<std::int32_t>(w - 20), 192};
}

TextLayout log_panel_layout(std::uint32_t width, std::uint32_t height) {
    const LogPanelRect rect = log_panel_rect(width, height);
    TextLayout layout;
    layout.x = static_cast<float>(rect.x + 4);
    layout.y = static_cast<float>(rect.y + 4);
    layout.max_width = static_cast<float>(rect.w - 8);
    layout.max_height = static_cast<float>(rect.h - 8);
    layout.horizontal_align = HorizontalAlign::Left;
    layout.vertical_align = VerticalAlign::Bottom;
    return layout;
}

void append_log_entry(const world::LogEntry& entry, std::vector<TextSegment>& out) {
    const TextStyle stamp = text_style(TextRole::Timestamp);
    out.push_back(TextSegment{"\n", stamp.size, stamp.face, stamp.colour});
    out.push_back(TextSegment{world::timestamp_text(entry.time), stamp.size, stamp.face, stamp.colour});
    append_styled_text(entry.message, out);
}

void LogLines::build_from(const world::GameLog& log, std::size_t first) {
    segments_.clear();
    for (std::size_t i = first; i < log.entries.size(); ++i) append_log_entry(log.entries[i], segments_);
    first_entry_ = first;
}

const std::vector<TextSegment>& LogLines::update(const world::GameLog& log, std::uint32_t width,
                                                 std::uint32_t height, TextMeasure& measure) {
    const std::int32_t panel_top = log_panel_rect(width, height).y;
    const TextLayout layout = log_panel_layout(width, height);
    const std::size_t count = log.entries.size();
    for (std::size_t suffix = kFirstSuffix;; suffix *= 2) {
        const std::size_t first = count > suffix ? count - suffix : 0;
        build_from(log, first);
        if (first == 0) break;
        // The suffix starts with an empty line (its leading break); the lines
        // after it are laid out exactly as in the whole log.
        const TextBlock& laid = layouter_.lay_out(segments_, layout, measure);
        if (laid.lines.size() > 1 && laid.lines[1].top <= static_cast<float>(panel_top) - kHiddenMargin) break;
    }
    return segments_;
}

}  // namespace tolvane::view
