/*
 * Paints the log panel from back to front: the fill, then the text clipped to the panel, then the
 * outline.
 */
#include "presentation/paint/log_panel.hpp"
#include "presentation/paint/palette.hpp"

#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"

namespace tolvane::presentation {

SDL_Rect log_panel_rect(std::uint32_t width, std::uint32_t height) {
    const view::LogPanelRect rect = view::log_panel_rect(width, height);
    return SDL_Rect{rect.x, rect.y, rect.w, rect.h};
}

void LogPanel::draw(SDL_Renderer* renderer, TextPainter& text, const GameLog& log, std::uint32_t width,
                    std::uint32_t height) {
    const SDL_Rect rect = log_panel_rect(width, height);
    // This measure does not record shapes in the painter's working buffers; draw_text does its own
    // layout afterwards.
    const std::vector<TextSegment>& segments = lines_.update(log, width, height, text.measure());

    fill_rect(renderer, rect, palette::kLogPanelFill);
    set_clip(renderer, rect);
    if (!segments.empty()) (void)text.draw_text(renderer, segments, view::log_panel_layout(width, height));
    // The clip belongs to the renderer, so leaving it set would cut off everything drawn later
    // outside the panel.
    clear_clip(renderer);
    outline_rect(renderer, rect, palette::kLogPanelOutline);
}

}  // namespace tolvane::presentation
