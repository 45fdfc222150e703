#pragma once
// Test fixture helper: a tile sheet whose pictures can be told apart by any
// one pixel. Every quadrant of every tile is one opaque colour that encodes the
// tile index and the quadrant, so a pixel read back from a drawn frame says
// which tile was drawn there, and which way up.
#include <png.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/software_canvas.hpp"

namespace tolvane::testing {

// Quadrants in reading order: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
struct TileSpot {
    int tile = 0;
    int quadrant = 0;
    friend bool operator==(const TileSpot&, const TileSpot&) = default;
};

constexpr int kSheetTiles = 36;

constexpr Rgba quadrant_colour(int tile, int quadrant) {
    return Rgba{static_cast<std::uint8_t>(10 + 6 * tile), static_cast<std::uint8_t>(40 + 50 * quadrant), 200, 255};
}

// The tile and quadrant whose colour the pixel has exactly, if any.
inline std::optional<TileSpot> spot_of(Rgba pixel) {
    if (pixel.b != 200 || pixel.a != 255 || pixel.r < 10 || pixel.g < 40) return std::nullopt;
    if ((pixel.r - 10) % 6 != 0 || (pixel.g - 40) % 50 != 0) return std::nullopt;
    const TileSpot spot{(pixel.r - 10) / 6, (pixel.g - 40) / 50};
    if (spot.tile >= kSheetTiles || spot.quadrant > 3) return std::nullopt;
    return spot;
}

namespace detail {
inline void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
inline void no_png_flush(png_structp) {}
}  // namespace detail

// A 512 by 512 RGBA PNG: tiles 0 to 35 in quadrant colours, the rest transparent.
inline std::vector<std::uint8_t> encode_quadrant_sheet() {
    constexpr int size = 512;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
    for (int tile = 0; tile < kSheetTiles; ++tile) {
        const int left = (tile % 8) * 64;
        const int top = (tile / 8) * 64;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Rgba c = quadrant_colour(tile, (y >= 32 ? 2 : 0) + (x >= 32 ? 1 : 0));
                std::uint8_t* p = &pixels[(static_cast<std::size_t>(top + y) * size + static_cast<std::size_t>(left + x)) * 4];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = c.a;
            }
        }
    }
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, detail::append_png_bytes, detail::no_png_flush);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &pixels[static_cast<std::size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Encoded once per test program.
inline const std::vector<std::uint8_t>& quadrant_sheet_png() {
    static const std::vector<std::uint8_t> png = encode_quadrant_sheet();
    return png;
}

}  // namespace tolvane::testing
