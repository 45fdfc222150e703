/*
 * Finds the lowest place for each rectangle on the skyline, then raises the skyline over it. The
 * segments stay sorted by x, adjoin without gaps and together span the whole atlas width; both the
 * search and the update rely on this. The search changes nothing, so a refused request leaves the
 * skyline as it was.
 */
#include "presentation/paint/glyph_atlas_allocator.hpp"

#include <algorithm>
#include <limits>

namespace tolvane::presentation {

GlyphAtlasAllocator::GlyphAtlasAllocator(int width, int height) : width_(width), height_(height) {
    skyline_.push_back(Segment{0, 0, width});
}

std::optional<GlyphAtlasAllocator::Spot> GlyphAtlasAllocator::allocate(int width, int height) {
    if (width <= 0 || height <= 0 || width > width_ || height > height_) return std::nullopt;

    std::size_t best = skyline_.size();
    int best_y = std::numeric_limits<int>::max();
    int best_x = 0;
    for (std::size_t i = 0; i < skyline_.size(); ++i) {
        const int x = skyline_[i].x;
        // Segments ascend in x, so once one start is too far right, the later ones are too.
        if (x + width > width_) break;
        // The rectangle rests on the highest segment it spans.
        int y = 0;
        int covered = 0;
        for (std::size_t k = i; k < skyline_.size() && covered < width; ++k) {
            y = std::max(y, skyline_[k].y);
            covered += skyline_[k].width;
        }
        // The strict comparison keeps the leftmost of equally low places.
        if (y + height <= height_ && y < best_y) {
            best = i;
            best_y = y;
            best_x = x;
        }
    }
    if (best == skyline_.size()) return std::nullopt;

    // Raise the skyline over [best_x, best_x + width).
    const int right = best_x + width;
    std::size_t k = best;
    while (k < skyline_.size() && skyline_[k].x < right) {
        const int segment_right = skyline_[k].x + skyline_[k].width;
        if (segment_right <= right) {
            skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            // A segment that sticks out on the right keeps its remainder: a rectangle over [4, 9)
            // cuts a segment over [4, 10) down to [9, 10).
            skyline_[k].width = segment_right - right;
            skyline_[k].x = right;
            break;
        }
    }
    // Erasing began at best, so that index is still where the new segment belongs in x order.
    skyline_.insert(skyline_.begin() + static_cast<std::ptrdiff_t>(best), Segment{best_x, best_y + height, width});

    // Merge neighbours of equal height so the skyline stays short.
    for (std::size_t i = 0; i + 1 < skyline_.size();) {
        // After a merge i stays put, so a third neighbour of the same height is joined as well.
        if (skyline_[i].y == skyline_[i + 1].y) {
            skyline_[i].width += skyline_[i + 1].width;
            skyline_.erase(skyline_.begin() + static_cast<std::ptrdiff_t>(i + 1));
        } else {
            ++i;
        }
    }
    return Spot{best_x, best_y};
}

}  // namespace tolvane::presentation
