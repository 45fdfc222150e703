#pragma once
// The small line that says where the player is and which run this is: the
// depth out of the levels there are, and the run's seed, so that a run can be
// shared and played again with --seed.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "presentation/paint/text_segment.hpp"

#include "world/dungeon.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

class TextPainter;

// "Depth 2 of 4, seed 123456": the first level is depth 1.
std::string status_text(const Dungeon& dungeon);

// Under the treasure counter at the top left; the world shows through
// everywhere else.
SDL_Rect status_line_rect(std::int32_t width, std::int32_t height);

// Keeps the line's text between frames and remakes it only when the depth or
// the run changes, so a steady frame draws it without allocating.
class StatusLine {
public:
    void draw(SDL_Renderer* renderer, TextPainter& text, const Dungeon& dungeon, std::int32_t width,
              std::int32_t height);

private:
    TextSegment segment_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shown_;  // seed and level index of segment_
};

}  // namespace tolvane::presentation
