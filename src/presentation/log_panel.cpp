#include "presentation/log_panel.hpp"

#include "presentation/screen_paint.hpp"
#include "presentation/text_painter.hpp"
#include "presentation/text_style.hpp"

namespace tolvane::presentation {
namespace {

constexpr float kStampSize = 14.0f;
constexpr Colour kStampColour{255, 255, 255, 255};

// How far above the panel the first line of the worded suffix must end. The
// line there stands in for the previous entry's last line, which would be
// drawn at the same place; the margin keeps even glyphs reaching beyond their
// line box out of the panel.
constexpr float kHiddenMargin = 32.0f;

// Entries worded in the first try; doubled until the suffix is tall enough.
constexpr std::size_t kFirstSuffix = 8;

}  // namespace

SDL_Rect log_panel_rect(std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    return SDL_Rect{10, static_cast<int>(h - 202), static_cast<int>(w - 20), 192};
}

TextLayout log_panel_layout(std::uint32_t width, std::uint32_t height) {
    const SDL_Rect rect = log_panel_rect(width, height);
    TextLayout layout;
    layout.x = static_cast<float>(rect.x + 4);
    layout.y = static_cast<float>(rect.y + 4);
    layout.max_width = static_cast<float>(rect.w - 8);
    layout.max_height = static_cast<float>(rect.h - 8);
    layout.horizontal_align = HorizontalAlign::Left;
    layout.vertical_align = VerticalAlign::Bottom;
    return layout;
}

void append_log_entry(const LogEntry& entry, std::vector<TextSegment>& out) {
    out.push_back(TextSegment{"\n", kStampSize, Face::Regular, kStampColour});
    out.push_back(TextSegment{timestamp_text(entry.time), kStampSize, Face::Regular, kStampColour});
    append_styled_text(entry.message, out);
}

void LogPanel::build_from(const GameLog& log, std::size_t first) {
    segments_.clear();
    for (std::size_t i = first; i < log.entries.size(); ++i) append_log_entry(log.entries[i], segments_);
    first_drawn_ = first;
}

void LogPanel::build_visible_segments(TextPainter& text, const GameLog& log, const TextLayout& layout,
                                      std::int32_t panel_top) {
    const std::size_t count = log.entries.size();
    for (std::size_t suffix = kFirstSuffix;; suffix *= 2) {
        const std::size_t first = count > suffix ? count - suffix : 0;
        build_from(log, first);
        if (first == 0) return;
        // The suffix starts with an empty line (its leading break); the lines
        // after it are laid out exactly as in the whole log.
        const LaidOutText& laid = text.layout(segments_, layout);
        if (laid.lines.size() > 1 && laid.lines[1].top <= static_cast<float>(panel_top) - kHiddenMargin) return;
    }
}

void LogPanel::draw(SDL_Renderer* renderer, TextPainter& text, const GameLog& log, std::uint32_t width,
                    std::uint32_t height) {
    const SDL_Rect rect = log_panel_rect(width, height);
    const TextLayout layout = log_panel_layout(width, height);
    build_visible_segments(text, log, layout, rect.y);

    fill_rect(renderer, rect, kLogPanelFill);
    set_clip(renderer, rect);
    if (!segments_.empty()) (void)text.draw_text(renderer, segments_, layout);
    clear_clip(renderer);
    outline_rect(renderer, rect, kLogPanelOutline);
}

}  // namespace tolvane::presentation
