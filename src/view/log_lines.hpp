#pragma once
// The game log panel's text: every entry as its in-world timestamp and its
// message, newest at the bottom, older ones cut off at the top of the panel.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "view/text_layout.hpp"
#include "view/text_segment.hpp"
#include "world/game_log.hpp"

namespace tolvane::view {

// The panel's rectangle in window pixels.
struct LogPanelRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    friend bool operator==(const LogPanelRect&, const LogPanelRect&) = default;
};

// The panel's rectangle for a renderer output of width by height pixels: along
// the bottom edge, 192 pixels tall.
LogPanelRect log_panel_rect(std::uint32_t width, std::uint32_t height);

// The text box the entries are laid out in: inside the panel, aligned left and
// to the bottom, wrapped at word boundaries.
TextLayout log_panel_layout(std::uint32_t width, std::uint32_t height);

// Appends the segments of one entry: a line break, its timestamp, its message.
void append_log_entry(const world::LogEntry& entry, std::vector<TextSegment>& out);

// The log only grows during a run, so wording and laying out all of it every
// frame would make frames slower the longer the run. Every entry starts on a
// line of its own and the text is aligned to the bottom, so the newest entries
// are placed the same whether or not older ones come before them: the panel
// words only a suffix of the log that reaches well above the panel's top edge.
// Laid out in the panel's box, the suffix shows exactly what the whole log
// would; only the clipped-away part is left out. The segment list is kept
// between frames so that a steady frame does not reallocate it.
class LogLines {
public:
    // Words the entries that can still be seen in the panel for an output of
    // width by height pixels, measured as they will be drawn.
    const std::vector<TextSegment>& update(const world::GameLog& log, std::uint32_t width, std::uint32_t height,
                                           TextMeasure& measure);

    const std::vector<TextSegment>& segments() const { return segments_; }
    // The index of the oldest entry worded in the last update (0 when all were).
    std::size_t first_entry() const { return first_entry_; }

private:
    void build_from(const world::GameLog& log, std::size_t first);

    std::vector<TextSegment> segments_;
    std::size_t first_entry_ = 0;
    TextLayouter layouter_;
};

}  // namespace tolvane::view
