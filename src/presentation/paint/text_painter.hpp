#pragma once
// Draws runs of text from a glyph atlas, laid out in a box by the view's text
// layout with the advances of the embedded fonts.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "presentation/paint/text_segment.hpp"
#include "view/text_layout.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

using view::HorizontalAlign;
using view::TextLayout;
using view::TextLine;
using view::VerticalAlign;

// One visible glyph as laid out: its pixel box on screen and where it came from.
struct PlacedGlyph {
    SDL_Rect box{};               // the glyph's bitmap box; what the outline fallback draws
    std::size_t segment = 0;      // index into the segments passed
    char32_t character = 0;
};

struct LaidOutText {
    std::vector<PlacedGlyph> glyphs;  // whitespace has no box and is not listed
    std::vector<TextLine> lines;
    float width = 0.0f;   // widest line
    float height = 0.0f;  // sum of the line heights
};

// One atlas texture serves every face, size and colour: each glyph is
// rasterised once, tinted with its segment colour and packed into the atlas,
// so a steady frame only copies rectangles. Cache entries are never evicted
// (the game uses a small, fixed set of sizes and colours); when the atlas runs
// out of room a new glyph is drawn as the outline of its box instead. The
// FreeType state and the caches sit behind a pointer so the painter moves
// cheaply and the faces keep a stable address.
class TextPainter {
public:
    static constexpr int atlas_size = 1024;

    // Creates the atlas texture (its top rows: it grows as glyphs fill it),
    // then parses font 0 (Regular) and font 1 (Bold) from the embedded bytes.
    static Result<TextPainter> create(SDL_Renderer* renderer);

    TextPainter(TextPainter&&) noexcept;
    TextPainter& operator=(TextPainter&&) noexcept;
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;
    ~TextPainter();

    // Lays the segments out as one flowing text in the box and draws every
    // glyph. No clipping. By the drawing rule (render_state.hpp) a glyph whose
    // upload or copy fails is left out of this frame and the others are still
    // drawn; the first such failure is returned, for whoever wants to know.
    // A frame has nothing to do about it, so frames cast the result to void.
    Status draw_text(SDL_Renderer* renderer, std::span<const TextSegment> segments, const TextLayout& layout);

    // The layout draw_text would draw, without drawing or rasterising into the
    // atlas. The result is reused by the next call.
    const LaidOutText& layout(std::span<const TextSegment> segments, const TextLayout& layout);

    // Height of one line of the face at size, from its line metrics.
    float line_height(Face face, float size) const;

    // The embedded fonts' advances and line metrics, for laying text out
    // elsewhere exactly as draw_text would (the log panel finds out how much
    // of the log it can see with it). Shapes measured are kept for drawing.
    view::TextMeasure& measure();

    // Number of (glyph, size, face, colour) entries held in the atlas.
    std::size_t cached_glyph_count() const;
    // The atlas texture as it stands: atlas_size wide and as tall as the rows
    // used so far need. Growing replaces it, so the pointer is not to be kept.
    SDL_Texture* atlas() const;

    struct Impl;

private:
    explicit TextPainter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tolvane::presentation
