#pragma once
// Packs glyph rectangles into a fixed-size atlas.
#include <cstddef>
#include <optional>
#include <vector>
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// A skyline packer: the atlas's used area is kept as the height of its top
// edge over runs of columns, and each rectangle goes where it leaves that edge
// lowest. Glyphs arrive one at a time and are never freed, which is exactly
// the case a skyline handles well and cheaply (one pass over a few segments).
class GlyphAtlasAllocator {
public:
    struct Spot {
        int x = 0;
        int y = 0;
    };

    GlyphAtlasAllocator(int width, int height);

    // The top-left corner of a free width by height rectangle, now taken; or
    // nothing when no such rectangle is left.
    std::optional<Spot> allocate(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    struct Segment {
        int x;
        int y;  // the used area reaches down to y over [x, x + width)
        int width;
    };

    int width_;
    int height_;
    std::vector<Segment> skyline_;
};

}  // namespace tolvane::presentation
