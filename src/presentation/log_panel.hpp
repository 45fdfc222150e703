#pragma once
// The game log at the bottom of the game screen: every entry as its in-world
// timestamp and its message, newest at the bottom, older ones cut off at the top.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "presentation/text_segment.hpp"
#include "world/game_log.hpp"
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

class TextPainter;
struct TextLayout;

inline constexpr Colour kLogPanelFill{68, 68, 68, 170};
inline constexpr Colour kLogPanelOutline{119, 136, 136, 255};

// The panel's rectangle for a renderer output of width by height pixels.
SDL_Rect log_panel_rect(std::uint32_t width, std::uint32_t height);

// The text box the entries are laid out in: inside the panel, aligned left and
// to the bottom, wrapped at word boundaries.
TextLayout log_panel_layout(std::uint32_t width, std::uint32_t height);

// Appends the segments of one entry: a line break, its timestamp, its message.
void append_log_entry(const LogEntry& entry, std::vector<TextSegment>& out);

// The log only grows during a run, so wording and laying out all of it every
// frame would make frames slower the longer the run. Every entry starts on a
// line of its own and the text is aligned to the bottom, so the newest entries
// are placed the same whether or not older ones come before them: the panel
// words only a suffix of the log that reaches well above the panel's top edge.
// The drawn result is the same as for the whole log; only the clipped-away
// part is left out. The segment list is kept between frames so that a steady
// frame does not reallocate it.
class LogPanel {
public:
    void draw(SDL_Renderer* renderer, TextPainter& text, const GameLog& log, std::uint32_t width,
              std::uint32_t height);

    // The index of the oldest entry worded in the last draw (0 when all were).
    std::size_t first_drawn_entry() const { return first_drawn_; }

private:
    // Leaves the segments of the entries that can still be seen in segments_.
    void build_visible_segments(TextPainter& text, const GameLog& log, const TextLayout& layout,
                                std::int32_t panel_top);
    void build_from(const GameLog& log, std::size_t first);

    std::vector<TextSegment> segments_;
    std::size_t first_drawn_ = 0;
};

}  // namespace tolvane::presentation
