/*
 * Turns PNG bytes into two textures of equal size, a sheet and its grey silhouette, and copies
 * 64-pixel squares of them to the screen. Control runs in two halves: decode_png drives a
 * PngDecoder and fills plain pixel buffers without touching SDL, then create_from_pixels checks
 * those buffers and uploads them. libpng failures jump out of the library into small wrappers that
 * return false, and from there travel as ordinary error results. The draw methods share one
 * index-to-rectangle mapping, so a sprite and its shadow are cut from the same place. Alpha set on
 * a texture is state that later draws inherit.
 */
#include "presentation/paint/tile_painter.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <embedded_assets.hpp>

#include "presentation/platform/render_state.hpp"

namespace tolvane::presentation {

namespace {

constexpr int sheet_columns = 8;

Error painter_error(TilePainterError kind, std::string_view text) {
    std::string description{tile_painter_error_name(kind)};
    description += ": ";
    description += text;
    return Error{std::move(description)};
}

// The classic libpng interface reports errors through longjmp; the reader
// carries the bytes and the decoder's error text across it.
struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
    std::string error;
};

// Supplies libpng with exactly length bytes or raises an error, as a short read has no other way
// to be reported. offset never passes the end, so the subtraction cannot wrap, whereas offset +
// length might. With 100 bytes and offset 96, a request for 8 exceeds the 4 left and png_error
// jumps away before the copy.
void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->offset) {
        png_error(png, "unexpected end of data");
    }
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

void on_png_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    // The text is stored in the reader before the jump, because libpng's message is not available
    // to the code that resumes at setjmp.
    reader->error = message ? message : "unknown error";
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding continues; with no handler given, libpng would print them to
// stderr.
void on_png_warning(png_structp, png_const_charp) {}

// What the decoder will deliver, known once the header is read.
struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colour_type = 0;
    int bit_depth = 0;
    std::size_t row_bytes = 0;  // width * channels * bit_depth / 8
};

// The libpng calls that may jump back on error each run in a function of
// their own that keeps no locals: everything they fill is owned by the
// caller, so nothing is left in an indeterminate state when libpng longjmps
// back here.

// Reads the header and sets up exactly these transformations: palette and low
// bit depths expanded, the transparency chunk turned into alpha, 16-bit
// samples reduced to 8 bits. Whatever comes out is checked by the caller.
bool read_png_header(png_structp png, png_infop info, ImageHeader& header) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    (void)png_set_interlace_handling(png);
    // Brings info in line with the transformations requested above, so the getters below describe
    // the rows as delivered, not as stored. A 512-pixel palette image with a transparency chunk
    // then reports RGBA at depth 8 and 2048 bytes a row. It must follow the png_set calls.
    png_read_update_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.colour_type = png_get_color_type(png, info);
    header.bit_depth = png_get_bit_depth(png, info);
    header.row_bytes = png_get_rowbytes(png, info);
    return true;
}

// Every row of the image, interlaced or not (the passes each visit all rows).
bool read_png_image(png_structp png, std::span<png_bytep> rows) {
    // Each wrapper sets its own jump target: the one set in read_png_header became invalid when
    // that function returned, and jumping to it would be undefined behaviour.
    if (setjmp(png_jmpbuf(png))) return false;
    // libpng writes through these pointers unchecked, so rows needs one entry per image row, each
    // with row_bytes of space behind it.
    png_read_image(png, rows.data());
    return true;
}

// Reads the chunks after the pixels up to the end marker and discards them, so a file cut off
// after its last row still counts as an error.
bool read_png_end(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_end(png, nullptr);
    return true;
}

// One PNG decode from memory.
class PngDecoder {
public:
    explicit PngDecoder(std::span<const std::uint8_t> bytes) : reader_{bytes, 0, {}} {}
    ~PngDecoder() {
        // A failed start can leave png_ null, or png_ set with info_ still null; both cases are
        // handled here.
        if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    // libpng holds the address of reader_, so a copied decoder would read through the old object,
    // and both would destroy the same structures.
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // Has to succeed before read_image, and read_image before finish, since all three advance the
    // same stream.
    Result<ImageHeader> start() {
        const auto bytes = reader_.bytes;
        // The length is tested first because the signature comparison reads 8 bytes. The check
        // leaves the reader's offset at 0, so libpng reads the signature again itself.
        if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
            return Error{"not a PNG image (bad signature)"};
        }
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader_, on_png_error, on_png_warning);
        if (!png_) return Error{"out of memory"};
        info_ = png_create_info_struct(png_);
        if (!info_) return Error{"out of memory"};
        png_set_read_fn(png_, &reader_, read_from_memory);
        ImageHeader header;
        if (!read_png_header(png_, info_, header)) return Error{reader_.error};
        return header;
    }

    Status read_image(std::span<png_bytep> rows) {
        if (!read_png_image(png_, rows)) return Error{reader_.error};
        return Done{};
    }

    Status finish() {
        if (!read_png_end(png_)) return Error{reader_.error};
        return Done{};
    }

private:
    PngReader reader_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

TextureHandle make_texture(SDL_Renderer* renderer, int width, int height) {
    // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory as
    // R, G, B, A, the order in which the decoder writes them.
    return TextureHandle{SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height)};
}

// A painter whose textures cannot blend cannot draw the game: the failure
// travels back to start-up, which ends the program with this text.
Status set_blend(SDL_Texture* texture) {
    if (SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) != 0) {
        return painter_error(TilePainterError::TextureCreation, std::string("Error setting blend: ") + SDL_GetError());
    }
    return Done{};
}

}  // namespace

std::string_view tile_painter_error_name(TilePainterError kind) {
    switch (kind) {
        case TilePainterError::Png: return "Png";
        case TilePainterError::TextureCreation: return "TextureCreation";
        case TilePainterError::TextureUpload: return "TextureUpload";
        case TilePainterError::UnsupportedFormat: return "UnsupportedFormat";
    }
    return "Unknown";
}

Result<TileSheetPixels> TilePainter::decode_embedded_sheet() {
    return decode_png({tolvane_asset_tiles_png, tolvane_asset_tiles_png_size});
}

Result<TilePainter> TilePainter::create(SDL_Renderer* renderer) {
    return create_from_png(renderer, {tolvane_asset_tiles_png, tolvane_asset_tiles_png_size});
}

Result<TilePainter> TilePainter::create_from_png(SDL_Renderer* renderer, std::span<const std::uint8_t> png) {
    auto decoded = decode_png(png);
    // The decode error already starts with its kind's name, so it is passed on without a second
    // prefix.
    if (!decoded) return Error{decoded.error()};
    return create_from_pixels(renderer, decoded.value());
}

Result<TileSheetPixels> TilePainter::decode_png(std::span<const std::uint8_t> png) {
    PngDecoder decoder(png);
    auto started = decoder.start();
    if (!started) return painter_error(TilePainterError::Png, started.error());
    const ImageHeader image = started.value();
    // Expansion adds alpha only where the file has a transparency chunk, and grey is not converted
    // to RGB, so opaque RGB and grey images are refused here. Past this check a pixel is 4 bytes,
    // which the silhouette loop relies on.
    if (image.colour_type != PNG_COLOR_TYPE_RGB_ALPHA || image.bit_depth != 8) {
        return painter_error(TilePainterError::UnsupportedFormat,
                             "decoded image has colour type " + std::to_string(image.colour_type) + " and depth " +
                                 std::to_string(image.bit_depth) + ", not 8-bit RGBA");
    }
    TileSheetPixels pixels;
    pixels.width = static_cast<int>(image.width);
    pixels.height = static_cast<int>(image.height);
    pixels.sheet.resize(image.row_bytes * image.height);
    std::vector<png_bytep> rows(image.height);
    // The row pointers refer into pixels.sheet, which must not be resized until the image is read.
    // For a 512-pixel sheet, row 3 starts at byte 6144.
    for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = pixels.sheet.data() + y * image.row_bytes;
    if (auto read = decoder.read_image(rows); !read) {
        return painter_error(TilePainterError::Png, read.error());
    }
    if (auto finished = decoder.finish(); !finished) return painter_error(TilePainterError::Png, finished.error());

    pixels.silhouette.resize(pixels.sheet.size());
    // Keeps the shape and drops the picture: the colour becomes a flat grey and alpha is halved by
    // the shift, so 255 gives 127 and 1 gives 0. Writing the bound as i + 3 avoids an unsigned
    // wrap on an empty buffer.
    for (std::size_t i = 0; i + 3 < pixels.sheet.size(); i += 4) {
        pixels.silhouette[i] = silhouette_grey;
        pixels.silhouette[i + 1] = silhouette_grey;
        pixels.silhouette[i + 2] = silhouette_grey;
        pixels.silhouette[i + 3] = static_cast<std::uint8_t>(pixels.sheet[i + 3] >> 1);
    }
    return pixels;
}

Result<TilePainter> TilePainter::create_from_pixels(SDL_Renderer* renderer, const TileSheetPixels& pixels) {
    const int pitch = pixels.width * 4;
    // A negative height is clamped so that the cast cannot turn it into a huge size; the test
    // below then refuses it.
    const auto bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(std::max(pixels.height, 0));
    // SDL reads pitch times height bytes from each buffer without knowing its length, so both must
    // match exactly: 2048 * 512 = 1048576 bytes for a 512 by 512 sheet.
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.sheet.size() != bytes || pixels.silhouette.size() != bytes) {
        return painter_error(TilePainterError::UnsupportedFormat, "the pixels do not fill a " +
                                                                      std::to_string(pixels.width) + " by " +
                                                                      std::to_string(pixels.height) + " sheet");
    }
    TextureHandle sheet = make_texture(renderer, pixels.width, pixels.height);
    if (!sheet) return painter_error(TilePainterError::TextureCreation, SDL_GetError());
    if (auto blended = set_blend(sheet.get()); !blended) return Error{blended.error()};
    TextureHandle silhouette = make_texture(renderer, pixels.width, pixels.height);
    if (!silhouette) return painter_error(TilePainterError::TextureCreation, SDL_GetError());
    if (auto blended = set_blend(silhouette.get()); !blended) return Error{blended.error()};
    // The second upload is skipped if the first fails, so SDL's error text belongs to the call
    // that failed.
    if (SDL_UpdateTexture(sheet.get(), nullptr, pixels.sheet.data(), pitch) != 0 ||
        SDL_UpdateTexture(silhouette.get(), nullptr, pixels.silhouette.data(), pitch) != 0) {
        return painter_error(TilePainterError::TextureUpload, SDL_GetError());
    }
    return TilePainter(std::move(sheet), std::move(silhouette), pixels.width, pixels.height);
}

TilePainter::TilePainter(TextureHandle sheet, TextureHandle silhouette, int width, int height)
    : sheet_(std::move(sheet)), silhouette_(std::move(silhouette)), width_(width), height_(height) {}

SDL_Rect TilePainter::source_rect(std::uint8_t index) {
    // Index 35 gives column 3 and row 4, hence the square at (192, 256). A 512 by 512 sheet holds
    // indices 0 to 63.
    return SDL_Rect{(index % sheet_columns) * tile_size, (index / sheet_columns) * tile_size, tile_size, tile_size};
}

namespace {
SDL_RendererFlip flip_of(bool flip_h, bool flip_v) {
    // Kept as an int because or-ing SDL's flip flags yields an int, which C++ does not convert
    // back to the enum implicitly.
    int flip = SDL_FLIP_NONE;
    if (flip_h) flip |= SDL_FLIP_HORIZONTAL;
    if (flip_v) flip |= SDL_FLIP_VERTICAL;
    return static_cast<SDL_RendererFlip>(flip);
}
}  // namespace

void TilePainter::draw_tile(SDL_Renderer* renderer, std::uint8_t index, int x, int y, bool flip_h, bool flip_v) const {
    const SDL_Rect source = source_rect(index);
    const SDL_Rect target{x, y, tile_size, tile_size};
    draw_or_skip(SDL_RenderCopyEx(renderer, sheet_.get(), &source, &target, 0.0, nullptr, flip_of(flip_h, flip_v)));
}

void TilePainter::draw_tile_with_silhouette(SDL_Renderer* renderer, std::uint8_t index, int x, int y, int width,
                                            int height, bool flip_h, bool flip_v) const {
    const SDL_Rect source = source_rect(index);
    const SDL_RendererFlip flip = flip_of(flip_h, flip_v);
    // Up-right, left and below: a shadow that reads as light from the top left.
    const SDL_Rect copies[4] = {
        {x + 4, y - 2, width, height},
        {x - 1, y, width, height},
        {x, y + 1, width, height},
        {x, y, width, height},
    };
    // Shadows go first so that the sprite, the last entry, covers their middle and leaves only the
    // rims showing. They take the sprite's flip so the outlines agree. Being about half
    // transparent, they darken where they overlap: one covers about a half, two about three
    // quarters. The offsets stay in pixels whatever width and height are.
    for (int i = 0; i < 3; ++i) {
        draw_or_skip(SDL_RenderCopyEx(renderer, silhouette_.get(), &source, &copies[i], 0.0, nullptr, flip));
    }
    draw_or_skip(SDL_RenderCopyEx(renderer, sheet_.get(), &source, &copies[3], 0.0, nullptr, flip));
}

void TilePainter::draw_tile_rotated(SDL_Renderer* renderer, std::uint8_t index, int x, int y,
                                    double angle_degrees) const {
    const SDL_Rect source = source_rect(index);
    const SDL_Rect target{x, y, tile_size, tile_size};
    // The pivot is relative to the target's corner, not the screen: a tile at (100, 200) turns
    // about (132, 232).
    const SDL_Point centre{tile_size / 2, tile_size / 2};
    draw_or_skip(SDL_RenderCopyEx(renderer, sheet_.get(), &source, &target, angle_degrees, &centre, SDL_FLIP_NONE));
}

void TilePainter::set_alpha(TileTexture which, std::uint8_t alpha) {
    // The two textures fade separately, so fading a sprite together with its shadow takes two
    // calls. The value multiplies the pixel's own alpha: 128 on a silhouette pixel of 127 leaves
    // about 64.
    SDL_Texture* texture = which == TileTexture::Sheet ? sheet_.get() : silhouette_.get();
    set_texture_alpha(texture, alpha);
}

}  // namespace tolvane::presentation
