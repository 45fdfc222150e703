#pragma once
// Draws 64 by 64 pictures of the embedded tile sheet by index, plainly, with a
// soft dark outline, or rotated.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "presentation/platform/sdl_handles.hpp"
#include "presentation/platform/sdl_memory.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// Why creating the painter failed. The error description of a failed
// `TilePainter::create` starts with the kind's name, then ": " and the
// decoder's or SDL's own text, e.g. "TextureCreation: Invalid renderer".
enum class TilePainterError : std::uint8_t { Png, TextureCreation, TextureUpload, UnsupportedFormat };
std::string_view tile_painter_error_name(TilePainterError kind);

// A tile sheet decoded into memory, ready to upload: both pictures as 8-bit
// RGBA rows packed at width * 4 bytes. Decoding needs no renderer, so it can
// be done on another thread while SDL starts; the megabyte buffers lie on
// huge pages, so filling them costs that thread a fault or two instead of
// hundreds (faults that slow the main thread's own at the same time).
using PixelBytes = std::vector<std::uint8_t, sdl_memory::LargeBlockAllocator<std::uint8_t>>;
struct TileSheetPixels {
    int width = 0;
    int height = 0;
    PixelBytes sheet;
    PixelBytes silhouette;
};

// The two textures a painter can fade: the sheet and its silhouette.
enum class TileTexture : std::uint8_t { Sheet, Silhouette };

// The sheet is uploaded twice: once as decoded and once as a flat grey shape
// at half alpha. The grey copy, drawn slightly offset under a sprite, makes
// the soft outline that lifts sprites off the floor, so it must come from the
// same pixels and the same source rectangles. Both textures live exactly as
// long as the painter, which is why it is move-only.
class TilePainter {
public:
    static constexpr int tile_size = 64;
    static constexpr std::uint8_t no_tile = 35;  // fighters without a picture; never drawn
    static constexpr std::uint8_t silhouette_grey = 68;

    // Decodes the sheet built into the executable.
    static Result<TilePainter> create(SDL_Renderer* renderer);
    // Decodes any PNG held in memory; the sheet need not be 512 by 512.
    static Result<TilePainter> create_from_png(SDL_Renderer* renderer, std::span<const std::uint8_t> png);
    // Uploads a sheet decoded beforehand.
    static Result<TilePainter> create_from_pixels(SDL_Renderer* renderer, const TileSheetPixels& pixels);

    // The decoding half of create_from_png, with the same errors (Png,
    // UnsupportedFormat). Calls nothing of SDL: safe on any thread.
    static Result<TileSheetPixels> decode_png(std::span<const std::uint8_t> png);
    // The sheet built into the executable, decoded.
    static Result<TileSheetPixels> decode_embedded_sheet();

    TilePainter(TilePainter&& other) noexcept = default;
    TilePainter& operator=(TilePainter&& other) noexcept = default;
    TilePainter(const TilePainter&) = delete;
    TilePainter& operator=(const TilePainter&) = delete;

    // Tile i lies at column i mod 8, row i div 8 of the sheet.
    static SDL_Rect source_rect(std::uint8_t index);

    // One copy of the tile to (x, y, 64, 64). A failed copy is ignored.
    void draw_tile(SDL_Renderer* renderer, std::uint8_t index, int x, int y, bool flip_h, bool flip_v) const;

    // Silhouette at (x + 4, y - 2), (x - 1, y) and (x, y + 1), then the tile
    // itself at (x, y); all four of size width by height.
    void draw_tile_with_silhouette(SDL_Renderer* renderer, std::uint8_t index, int x, int y, int width, int height,
                                   bool flip_h, bool flip_v) const;

    // The tile at (x, y, 64, 64) turned by angle_degrees (clockwise) about the
    // destination point (32, 32). Used for beam effects; a failed copy is ignored.
    void draw_tile_rotated(SDL_Renderer* renderer, std::uint8_t index, int x, int y, double angle_degrees) const;

    // Alpha modulation of one texture; both start at 255. A failure stops the
    // program with "Error setting alpha mod: " and SDL's text.
    void set_alpha(TileTexture which, std::uint8_t alpha);

    SDL_Texture* sheet() const { return sheet_.get(); }
    SDL_Texture* silhouette() const { return silhouette_.get(); }
    int sheet_width() const { return width_; }
    int sheet_height() const { return height_; }

private:
    TilePainter(TextureHandle sheet, TextureHandle silhouette, int width, int height);

    TextureHandle sheet_;
    TextureHandle silhouette_;  // released before the sheet
    int width_ = 0;
    int height_ = 0;
};

}  // namespace tolvane::presentation
