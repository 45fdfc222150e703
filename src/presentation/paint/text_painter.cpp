#include "presentation/paint/text_painter.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include <embedded_assets.hpp>

#include "presentation/paint/glyph_atlas_allocator.hpp"
#include "presentation/platform/render_state.hpp"
#include "presentation/platform/sdl_handles.hpp"

namespace tolvane::presentation {

namespace {

constexpr int face_count = 2;
constexpr int atlas_padding = 1;  // a clear pixel between glyphs
// The atlas texture starts as the top rows of the atlas and doubles in height
// whenever a glyph is placed below them, up to the full square. Most sessions
// never need more than the first rows, and a full-size texture costs its four
// megabytes of fresh memory before the first frame.
constexpr int initial_atlas_rows = 64;

// A rasterised glyph shape, shared by every colour it is drawn in.
struct ShapeKey {
    std::uint32_t glyph = 0;
    std::uint32_t size_bits = 0;
    std::uint8_t face = 0;
    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

// One atlas entry: a shape tinted with one colour.
struct GlyphKey {
    ShapeKey shape;
    std::uint32_t rgba = 0;
    friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

std::size_t mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& k) const {
        return mix(mix(k.glyph, k.size_bits), k.face);
    }
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const { return mix(ShapeKeyHash{}(k.shape), k.rgba); }
};

struct Shape {
    float advance = 0.0f;  // unhinted advance in pixels
    int left = 0;          // bitmap offset from the pen position
    int top = 0;           // bitmap top above the baseline
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;  // width * height, rows packed
};

struct FaceInfo {
    FT_Face face = nullptr;
    float ascender = 0.0f;     // per pixel of size
    float line_height = 0.0f;  // per pixel of size: ascender - descender + line gap
    std::uint32_t current_size_bits = 0;
};

std::uint32_t pack(const Colour& c) {
    return (std::uint32_t{c.r} << 24) | (std::uint32_t{c.g} << 16) | (std::uint32_t{c.b} << 8) | c.a;
}

std::uint8_t face_index(Face face) {
    return face == Face::Bold ? 1 : 0;  // anything unknown draws in Regular
}

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r'; }

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

}  // namespace

struct TextPainter::Impl {
    SDL_Renderer* renderer = nullptr;
    TextureHandle atlas;  // released last, after the fonts
    int atlas_rows = 0;   // the texture's height: the atlas's top rows that exist so far
    FT_Library library = nullptr;
    FaceInfo faces[face_count];
    GlyphAtlasAllocator allocator{atlas_size, atlas_size};
    std::unordered_map<ShapeKey, Shape, ShapeKeyHash> shapes;
    std::unordered_map<GlyphKey, SDL_Rect, GlyphKeyHash> glyphs;

    // The fonts as the view's layout measures them. The painter's own
    // measure also keeps, in step with the layout's characters, the shape
    // looked up for each, so placing glyphs needs no second look-up.
    struct FontMeasure final : view::TextMeasure {
        FontMeasure(Impl* owner, bool keep) : impl(owner), keep_shapes(keep) {}
        Impl* impl;
        bool keep_shapes;
        float advance(const TextSegment& segment, char32_t character) override;
        view::LineMetrics line_metrics(const TextSegment& segment) override;
    };

    // Working buffers, kept between calls so a steady frame does not allocate.
    struct Item {
        const Shape* shape;  // null for "\n" and "\r"
        ShapeKey key;
    };
    std::vector<Item> items;  // parallel to the layout's characters
    FontMeasure drawing_measure{this, true};
    FontMeasure plain_measure{this, false};
    view::TextLayouter layouter;
    std::vector<const Item*> placed_items;  // parallel to laid_out.glyphs
    LaidOutText laid_out;
    std::vector<std::uint8_t> upload;

    ~Impl() {
        for (FaceInfo& info : faces) {
            if (info.face) FT_Done_Face(info.face);
        }
        if (library) FT_Done_FreeType(library);
    }

    const Shape* shape_for(std::uint8_t face, char32_t character, float size, ShapeKey& key);
    void lay_out(std::span<const TextSegment> segments, const TextLayout& layout);
    enum class Slot { Ready, AtlasFull, UploadFailed };
    Slot atlas_rect(const Item& item, const Colour& colour, const SDL_Rect*& rect);
    TextureHandle make_atlas_texture(int rows) const;
    bool upload_glyph(SDL_Texture* texture, const Shape& shape, std::uint32_t rgba, const SDL_Rect& area);
    bool grow_atlas(int needed_rows);
};

TextureHandle TextPainter::Impl::make_atlas_texture(int rows) const {
    TextureHandle texture{
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, atlas_size, rows)};
    if (texture && SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_BLEND) != 0) texture.reset();
    return texture;
}

// The shape's coverage as alpha under the colour, into the area.
bool TextPainter::Impl::upload_glyph(SDL_Texture* texture, const Shape& shape, std::uint32_t rgba,
                                     const SDL_Rect& area) {
    upload.resize(shape.coverage.size() * 4);
    for (std::size_t p = 0; p < shape.coverage.size(); ++p) {
        upload[p * 4 + 0] = static_cast<std::uint8_t>(rgba >> 24);
        upload[p * 4 + 1] = static_cast<std::uint8_t>(rgba >> 16);
        upload[p * 4 + 2] = static_cast<std::uint8_t>(rgba >> 8);
        upload[p * 4 + 3] = shape.coverage[p];
    }
    return SDL_UpdateTexture(texture, &area, upload.data(), shape.width * 4) == 0;
}

// Replaces the texture with a taller one holding the same glyphs at the same
// places: every cached glyph is uploaded again from its kept coverage, so the
// pixels drawn from the atlas are the same as if it had been full size from
// the start. On failure the old texture stays.
bool TextPainter::Impl::grow_atlas(int needed_rows) {
    int rows = std::max(atlas_rows, 1);
    while (rows < needed_rows) rows *= 2;
    rows = std::min(rows, atlas_size);
    TextureHandle taller = make_atlas_texture(rows);
    if (!taller) return false;
    for (const auto& [key, area] : glyphs) {
        if (!upload_glyph(taller.get(), shapes.at(key.shape), key.rgba, area)) return false;
    }
    atlas = std::move(taller);
    atlas_rows = rows;
    return true;
}

const Shape* TextPainter::Impl::shape_for(std::uint8_t face, char32_t character, float size, ShapeKey& key) {
    FaceInfo& info = faces[face];
    key.glyph = FT_Get_Char_Index(info.face, character);
    key.size_bits = std::bit_cast<std::uint32_t>(size);
    key.face = face;
    if (auto found = shapes.find(key); found != shapes.end()) return &found->second;

    Shape shape;
    if (size > 0.0f && std::isfinite(size)) {
        if (info.current_size_bits != key.size_bits) {
            const auto size_26_6 = static_cast<FT_F26Dot6>(std::lround(size * 64.0f));
            if (FT_Set_Char_Size(info.face, 0, std::max<FT_F26Dot6>(size_26_6, 1), 72, 72) == 0) {
                info.current_size_bits = key.size_bits;
            }
        }
        if (info.current_size_bits == key.size_bits &&
            FT_Load_Glyph(info.face, key.glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = info.face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            shape.advance = static_cast<float>(slot->linearHoriAdvance) / 65536.0f;
            shape.left = slot->bitmap_left;
            shape.top = slot->bitmap_top;
            shape.width = static_cast<int>(bitmap.width);
            shape.height = static_cast<int>(bitmap.rows);
            shape.coverage.resize(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height));
            for (int row = 0; row < shape.height; ++row) {
                const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                std::memcpy(shape.coverage.data() + static_cast<std::size_t>(row) * shape.width, source,
                            static_cast<std::size_t>(shape.width));
            }
        }
    }
    return &shapes.emplace(key, std::move(shape)).first->second;
}

float TextPainter::Impl::FontMeasure::advance(const TextSegment& segment, char32_t character) {
    Item item{nullptr, {}};
    if (!is_line_break(character)) item.shape = impl->shape_for(face_index(segment.font), character, segment.size, item.key);
    if (keep_shapes) impl->items.push_back(item);
    return item.shape ? item.shape->advance : 0.0f;
}

view::LineMetrics TextPainter::Impl::FontMeasure::line_metrics(const TextSegment& segment) {
    const FaceInfo& info = impl->faces[face_index(segment.font)];
    return view::LineMetrics{info.line_height * segment.size, info.ascender * segment.size};
}

// The view lays the text out; each visible character's bitmap box then sits
// at its pen position on its line's baseline, both rounded to whole pixels.
void TextPainter::Impl::lay_out(std::span<const TextSegment> segments, const TextLayout& layout) {
    items.clear();
    const view::TextBlock& block = layouter.lay_out(segments, layout, drawing_measure);
    LaidOutText& out = laid_out;
    out.glyphs.clear();
    placed_items.clear();
    out.lines.assign(block.lines.begin(), block.lines.end());
    out.width = block.width;
    out.height = block.height;
    for (const TextLine& line : block.lines) {
        const int baseline_px = static_cast<int>(std::lround(line.baseline));
        for (std::size_t k = line.first; k < line.end; ++k) {
            const Item& item = items[k];
            if (!item.shape) continue;
            const Shape& shape = *item.shape;
            const view::PlacedCharacter& character = block.characters[k];
            if (shape.width > 0 && shape.height > 0 && !is_space(character.character)) {
                const int x = static_cast<int>(std::lround(character.x)) + shape.left;
                out.glyphs.push_back(PlacedGlyph{SDL_Rect{x, baseline_px - shape.top, shape.width, shape.height},
                                                 character.segment, character.character});
                placed_items.push_back(&item);
            }
        }
    }
}

// Finds the glyph's rectangle in the atlas, rasterising and uploading it on
// first use. Only that rectangle of the texture is updated.
TextPainter::Impl::Slot TextPainter::Impl::atlas_rect(const Item& item, const Colour& colour,
                                                      const SDL_Rect*& rect) {
    const GlyphKey key{item.key, pack(colour)};
    if (auto found = glyphs.find(key); found != glyphs.end()) {
        rect = &found->second;
        return Slot::Ready;
    }
    const Shape& shape = *item.shape;
    const auto spot = allocator.allocate(shape.width + atlas_padding, shape.height + atlas_padding);
    if (!spot) return Slot::AtlasFull;
    const SDL_Rect area{spot->x, spot->y, shape.width, shape.height};
    if (area.y + area.h > atlas_rows && !grow_atlas(area.y + area.h)) return Slot::UploadFailed;
    if (!upload_glyph(atlas.get(), shape, key.rgba, area)) return Slot::UploadFailed;
    rect = &glyphs.emplace(key, area).first->second;
    return Slot::Ready;
}

Result<TextPainter> TextPainter::create(SDL_Renderer* renderer) {
    auto impl = std::make_unique<Impl>();
    impl->renderer = renderer;
    impl->atlas = impl->make_atlas_texture(initial_atlas_rows);
    if (!impl->atlas) return Error{std::string("texture creation failed: ") + SDL_GetError()};
    impl->atlas_rows = initial_atlas_rows;
    if (FT_Init_FreeType(&impl->library) != 0) return Error{"font rasteriser could not start"};
    const std::pair<const unsigned char*, std::size_t> fonts[face_count] = {
        {tolvane_asset_font_regular, tolvane_asset_font_regular_size},
        {tolvane_asset_font_bold, tolvane_asset_font_bold_size},
    };
    static constexpr const char* names[face_count] = {"Regular", "Bold"};
    for (int f = 0; f < face_count; ++f) {
        FaceInfo& info = impl->faces[f];
        const FT_Error error = FT_New_Memory_Face(impl->library, fonts[f].first,
                                                  static_cast<FT_Long>(fonts[f].second), 0, &info.face);
        if (error != 0 || !FT_IS_SCALABLE(info.face)) {
            return Error{std::string("embedded font ") + std::to_string(f) + " (" + names[f] +
                         ") did not parse: FreeType error " + std::to_string(error)};
        }
        const float units = static_cast<float>(info.face->units_per_EM);
        info.ascender = static_cast<float>(info.face->ascender) / units;
        info.line_height = static_cast<float>(info.face->height) / units;
    }
    return TextPainter(std::move(impl));
}

TextPainter::TextPainter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TextPainter::TextPainter(TextPainter&&) noexcept = default;
TextPainter& TextPainter::operator=(TextPainter&&) noexcept = default;
TextPainter::~TextPainter() = default;

const LaidOutText& TextPainter::layout(std::span<const TextSegment> segments, const TextLayout& layout) {
    impl_->lay_out(segments, layout);
    return impl_->laid_out;
}

view::TextMeasure& TextPainter::measure() { return impl_->plain_measure; }

Status TextPainter::draw_text(SDL_Renderer* renderer, std::span<const TextSegment> segments,
                              const TextLayout& box) {
    const LaidOutText& text = layout(segments, box);
    Status drawn = Done{};
    const auto skipped = [&drawn](std::string why) {
        if (drawn) drawn = Error{std::move(why)};
    };
    for (std::size_t g = 0; g < text.glyphs.size(); ++g) {
        const PlacedGlyph& glyph = text.glyphs[g];
        const Colour& colour = segments[glyph.segment].colour;
        const SDL_Rect* source = nullptr;
        switch (impl_->atlas_rect(*impl_->placed_items[g], colour, source)) {
            case Impl::Slot::Ready:
                if (SDL_RenderCopy(renderer, impl_->atlas.get(), source, &glyph.box) != 0) skipped(SDL_GetError());
                continue;
            case Impl::Slot::UploadFailed:
                skipped(std::string("glyph upload failed: ") + SDL_GetError());
                continue;
            case Impl::Slot::AtlasFull:
                break;
        }
        // No room in the atlas: show where the glyph would be.
        const Colour before = draw_colour(renderer);
        set_draw_colour(renderer, colour.r, colour.g, colour.b, colour.a);
        draw_or_skip(SDL_RenderDrawRect(renderer, &glyph.box));
        set_draw_colour(renderer, before.r, before.g, before.b, before.a);
    }
    return drawn;
}

float TextPainter::line_height(Face face, float size) const {
    return impl_->faces[face_index(face)].line_height * size;
}

std::size_t TextPainter::cached_glyph_count() const { return impl_->glyphs.size(); }

SDL_Texture* TextPainter::atlas() const { return impl_->atlas.get(); }

}  // namespace tolvane::presentation
