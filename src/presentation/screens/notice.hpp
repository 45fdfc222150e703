#pragma once
// Short lines of feedback shown over the game for a few seconds: what F5 and
// F9 came to, why a right click started no walk, that a run was resumed. A
// newer line replaces those shown, unless it is added below them (start-up
// may have more than one thing to say). The time is counted in frame times,
// so a test that runs frames of known length knows when a line goes.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/platform/frame_hooks.hpp"
#include "presentation/paint/text_segment.hpp"

namespace tolvane::presentation {

class TextPainter;

// How long a line stays when nothing replaces it.
inline constexpr float kNoticeSeconds = 4.0f;

// Where the first line is drawn: under the status line at the top left, clear
// of the key hint, the end-of-run panel and the log. More lines go below it.
SDL_Rect notice_rect(std::int32_t width, std::int32_t height);

class Notice {
public:
    // Replaces whatever is shown with this line.
    void show(std::string text, float seconds = kNoticeSeconds);
    // Adds the line below those shown.
    void add(std::string text, float seconds = kNoticeSeconds);
    void clear() { lines_.clear(); }
    // Counts `dt` seconds off every line's time; a line goes when it has none left.
    void advance(float dt);
    // The newest line shown, empty when none is.
    const std::string& text() const;
    bool shown() const { return !lines_.empty(); }
    std::size_t line_count() const { return lines_.size(); }

    void draw(SDL_Renderer* renderer, TextPainter& text, std::int32_t width, std::int32_t height) const;

private:
    // Each line is kept as the segment it is drawn with, so a frame that
    // draws it allocates nothing.
    struct Line {
        TextSegment segment;
        float left = 0.0f;
    };
    std::vector<Line> lines_;
};

}  // namespace tolvane::presentation
