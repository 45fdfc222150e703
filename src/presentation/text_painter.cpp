/*
 * Provides a painter that draws nothing: drawing reports success at once, and layout returns the
 * same empty result whatever the segments. Line height is the size times 1.2 for either face, and
 * the atlas is null, so callers must allow for that.
 */
#include "presentation/text_painter.hpp"

namespace tolvane {

struct TextPainter::Impl {
    LaidOutText laid_out;
};

Result<TextPainter> TextPainter::create(SDL_Renderer*) { return TextPainter(std::make_unique<Impl>()); }
TextPainter::TextPainter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextPainter::TextPainter(TextPainter&&) noexcept = default;
TextPainter& TextPainter::operator=(TextPainter&&) noexcept = default;
// Defaulted here because unique_ptr needs the complete Impl to delete it.
TextPainter::~TextPainter() = default;
Status TextPainter::draw_text(SDL_Renderer*, std::span<const TextSegment>, const TextLayout&) { return Done{}; }
const LaidOutText& TextPainter::layout(std::span<const TextSegment>, const TextLayout&) { return impl_->laid_out; }
float TextPainter::line_height(Face, float size) const { return size * 1.2f; }
std::size_t TextPainter::cached_glyph_count() const { return 0; }
SDL_Texture* TextPainter::atlas() const { return nullptr; }

}  // namespace tolvane
