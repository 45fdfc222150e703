/*
 * Builds small PNG files in memory with libpng, has TilePainter turn them into its sheet and
 * silhouette textures, and compares pixels read back from a software canvas. PngPicture describes
 * a file and encode_png writes it; palette_sheet wraps both for tests that need only a rule for
 * indices, colours and alphas. The decoding tests use copy_raw to see the texture's own pixels,
 * while the drawing tests go through the painter's draw calls on a cleared canvas. The last test
 * examines the sheet embedded in the program.
 */
#include "presentation/paint/tile_painter.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/software_canvas.hpp"

namespace tolvane::presentation {
namespace tile_painter_test {

using testing::Rgba;
using testing::SoftwareCanvas;

// ---------------------------------------------------------------- fixtures: PNG files made in memory

struct PngPicture {
    int width = 0;
    int height = 0;
    // The default is an 8-bit palette image, in which each byte of rows is one palette index.
    // Other types need colour_type, bit_depth and rows to agree, since the writer hands the bytes
    // to libpng as they are.
    int colour_type = PNG_COLOR_TYPE_PALETTE;
    int bit_depth = 8;
    std::vector<std::uint8_t> rows;        // packed rows as they go into the file
    std::vector<png_color> palette;        // palette images only
    std::vector<std::uint8_t> trns_alpha;  // palette images only, may be empty
    bool interlaced = false;               // Adam7
};

// libpng's write callback: the io pointer is the output vector that write_rows registers, and each
// chunk of encoded bytes is added at its end.
void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered outside the vector, so there is nothing to flush. A function is still passed
// because libpng replaces a null one with its default, which works on a C file.
void no_flush(png_structp) {}

bool write_rows(png_structp png, png_infop info, const PngPicture& picture, std::vector<std::uint8_t>& out) {
    // libpng reports errors by jumping back here, which makes setjmp return nonzero and the
    // function return false. The jump runs no destructors, so locals in this function must stay
    // plain values; the vectors belong to the callers.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bit_depth, picture.colour_type,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty()) {
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    }
    if (!picture.trns_alpha.empty()) {
        png_set_tRNS(png, info, picture.trns_alpha.data(), static_cast<int>(picture.trns_alpha.size()), nullptr);
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples with the high byte first, so libpng must swap each pair.
    // Transformations of the rows are set after png_write_info and before the first row.
    if (picture.bit_depth == 16) png_set_swap(png);  // rows below are little-endian samples
    // Adam7 takes seven passes, and libpng wants every row of the image in each of them, picking
    // out the pixels that belong to the pass. A plain image is written once.
    const int passes = picture.interlaced ? png_set_interlace_handling(png) : 1;
    // The row length is derived from the data rather than from the format: one RGBA pixel of
    // 16-bit samples gives 8 bytes, and four 2-bit pixels give 1. This needs a height above zero
    // and rows of equal length.
    const std::size_t row_bytes = picture.rows.size() / static_cast<std::size_t>(picture.height);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < picture.height; ++y) {
            png_write_row(png, picture.rows.data() + static_cast<std::size_t>(y) * row_bytes);
        }
    }
    png_write_end(png, nullptr);
    return true;
}

std::vector<std::uint8_t> encode_png(const PngPicture& picture) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const bool ok = write_rows(png, info, picture, out);
    // Both structures are freed whether or not writing succeeded. The failure is reported
    // afterwards without ending the test, so the caller still receives whatever bytes were
    // written.
    png_destroy_write_struct(&png, &info);
    EXPECT_TRUE(ok) << "fixture PNG could not be written";
    return out;
}

// A sheet of width by height in which pixel (x, y) has palette entry
// pick(x, y); palette entry i is colour_of(i) with alpha alpha_of(i).
template <typename Pick, typename Colour, typename Alpha>
std::vector<std::uint8_t> palette_sheet(int width, int height, Pick pick, Colour colour_of, Alpha alpha_of) {
    PngPicture picture{width, height, PNG_COLOR_TYPE_PALETTE, 8, {}, {}, {}};
    for (int i = 0; i < 256; ++i) {
        // Only the colour of this value goes into the palette. The alpha comes from alpha_of, so
        // the zero alphas in the tests' colour tables have no effect.
        const Rgba c = colour_of(i);
        picture.palette.push_back(png_color{c.r, c.g, c.b});
        picture.trns_alpha.push_back(alpha_of(i));
    }
    for (int y = 0; y < height; ++y) {
        // All 256 palette entries exist, so whatever pick returns is a valid index once cut down
        // to a byte.
        for (int x = 0; x < width; ++x) picture.rows.push_back(static_cast<std::uint8_t>(pick(x, y)));
    }
    return encode_png(picture);
}

// Copies a whole texture area onto the canvas unblended, so the canvas holds
// the texture's own pixels, alpha included.
void copy_raw(SoftwareCanvas& canvas, SDL_Texture* texture, SDL_Rect source) {
    SDL_BlendMode previous;
    SDL_GetTextureBlendMode(texture, &previous);
    // With blending off, SDL overwrites the target pixels, alpha included. The old mode is put
    // back afterwards, because the texture belongs to the painter and its later draws depend on
    // it.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    // The target has the size of the source, so nothing is scaled; the canvas must be at least
    // that large.
    const SDL_Rect target{0, 0, source.w, source.h};
    SDL_RenderCopy(canvas.renderer(), texture, &source, &target);
    SDL_SetTextureBlendMode(texture, previous);
}

// Searching backwards from position 0 can match only at the very start of the text.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// ---------------------------------------------------------------- source rectangles

TEST(TilePainterSourceRect, EightTilesPerRowOfSixtyFourPixels) {
    // The column is index % 8 and the row index / 8, each times 64. Tile 34 is column 2 of row 4,
    // hence x 128 and y 256.
    const struct {
        std::uint8_t index;
        SDL_Rect expected;
    } cases[] = {
        {0, {0, 0, 64, 64}},     {7, {448, 0, 64, 64}},     {8, {0, 64, 64, 64}},
        {34, {128, 256, 64, 64}}, {63, {448, 448, 64, 64}},
    };
    for (const auto& c : cases) {
        const SDL_Rect r = TilePainter::source_rect(c.index);
        EXPECT_EQ(r.x, c.expected.x) << int(c.index);
        EXPECT_EQ(r.y, c.expected.y) << int(c.index);
        EXPECT_EQ(r.w, 64);
        EXPECT_EQ(r.h, 64);
    }
}

// ---------------------------------------------------------------- decoding and the silhouette

TEST(TilePainterCreate, PaletteTransparencyBecomesAlphaAndSilhouetteIsGreyAtHalfAlpha) {
    SoftwareCanvas canvas(4, 1);
    // One row: palette entries 0..3 with alphas 255, 1, 200, 0.
    const std::uint8_t alphas[4] = {255, 1, 200, 0};
    const Rgba colours[4] = {{200, 10, 20, 0}, {30, 40, 50, 0}, {90, 180, 70, 0}, {1, 2, 3, 0}};
    const auto png = palette_sheet(
        4, 1, [](int x, int) { return x; }, [&](int i) { return i < 4 ? colours[i] : Rgba{}; },
        [&](int i) { return i < 4 ? alphas[i] : std::uint8_t{255}; });

    auto painter = TilePainter::create_from_png(canvas.renderer(), png);
    ASSERT_TRUE(painter.ok()) << painter.error();
    EXPECT_EQ(painter->sheet_width(), 4);
    EXPECT_EQ(painter->sheet_height(), 1);

    copy_raw(canvas, painter->sheet(), {0, 0, 4, 1});
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(canvas.at(x, 0), (Rgba{colours[x].r, colours[x].g, colours[x].b, alphas[x]})) << x;
    }
    copy_raw(canvas, painter->silhouette(), {0, 0, 4, 1});
    // The halves are rounded down: 255 becomes 127 and 1 becomes 0, so a barely visible pixel
    // casts no silhouette. The grey is the same whatever the sheet's own colour was.
    const std::uint8_t halved[4] = {127, 0, 100, 0};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(canvas.at(x, 0), (Rgba{68, 68, 68, halved[x]})) << x;
}

// Every row of a sheet, plain or interlaced (whose passes each visit the
// whole image), lands in its place in both textures.
TEST(TilePainterCreate, EveryRowReachesBothTexturesPlainOrInterlaced) {
    // Neither side is a multiple of 8, so the 8 by 8 blocks of the Adam7 pattern are cut off at
    // the right and bottom edges.
    constexpr int width = 37, height = 45;
    SoftwareCanvas canvas(width, height);
    // One step right changes the index by 7 and one step down by 13, so a row or column that is
    // off by one does not match its neighbour.
    const auto index_at = [](int x, int y) { return (x * 7 + y * 13) % 256; };
    // The alpha varies as well: 5 is odd, so i * 5 + 1 takes each of the 256 byte values once, and
    // the silhouette check covers every alpha.
    const auto colour_of = [](int i) {
        return Rgba{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i * 5 + 1)};
    };
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        PngPicture picture{width, height, PNG_COLOR_TYPE_PALETTE, 8, {}, {}, {}, interlaced};
        for (int i = 0; i < 256; ++i) {
            const Rgba c = colour_of(i);
            picture.palette.push_back(png_color{c.r, c.g, c.b});
            picture.trns_alpha.push_back(c.a);
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.rows.push_back(static_cast<std::uint8_t>(index_at(x, y)));

        auto painter = TilePainter::create_from_png(canvas.renderer(), encode_png(picture));
        ASSERT_TRUE(painter.ok()) << painter.error();
        copy_raw(canvas, painter->sheet(), {0, 0, width, height});
        // Mismatches are counted, so a badly decoded sheet gives one failure and not up to 37 * 45
        // = 1665 of them.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) wrong += canvas.at(x, y) == colour_of(index_at(x, y)) ? 0 : 1;
        EXPECT_EQ(wrong, 0) << "sheet pixels";
        copy_raw(canvas, painter->silhouette(), {0, 0, width, height});
        wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto half = static_cast<std::uint8_t>(colour_of(index_at(x, y)).a >> 1);
                wrong += canvas.at(x, y) == Rgba{68, 68, 68, half} ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "silhouette pixels";
    }
}

TEST(TilePainterCreate, LowBitDepthPaletteIsExpanded) {
    SoftwareCanvas canvas(4, 1);
    PngPicture picture{4, 1, PNG_COLOR_TYPE_PALETTE, 2, {}, {}, {}};
    picture.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    picture.trns_alpha = {0, 255, 128};  // entry 3 has no alpha entry: opaque
    picture.rows = {0b00'01'10'11};      // four 2-bit pixels: entries 0, 1, 2, 3
    auto painter = TilePainter::create_from_png(canvas.renderer(), encode_png(picture));
    ASSERT_TRUE(painter.ok()) << painter.error();
    copy_raw(canvas, painter->sheet(), {0, 0, 4, 1});
    // A fully transparent pixel keeps its palette colour; it is neither cleared nor multiplied by
    // its alpha.
    EXPECT_EQ(canvas.at(0, 0), (Rgba{10, 20, 30, 0}));
    EXPECT_EQ(canvas.at(1, 0), (Rgba{40, 50, 60, 255}));
    EXPECT_EQ(canvas.at(2, 0), (Rgba{70, 80, 90, 128}));
    EXPECT_EQ(canvas.at(3, 0), (Rgba{100, 110, 120, 255}));
}

TEST(TilePainterCreate, SixteenBitSamplesKeepTheirHighByte) {
    SoftwareCanvas canvas(1, 1);
    // One RGBA pixel of 16-bit samples, written little-endian for the fixture writer.
    PngPicture picture{1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x34, 0x12, 0xCD, 0xAB, 0x00, 0xFF, 0xFF, 0x80}, {}, {}};
    auto painter = TilePainter::create_from_png(canvas.renderer(), encode_png(picture));
    ASSERT_TRUE(painter.ok()) << painter.error();
    copy_raw(canvas, painter->sheet(), {0, 0, 1, 1});
    // The little-endian samples are 0x1234, 0xABCD, 0xFF00 and 0x80FF, and the upper byte of each
    // is what remains.
    EXPECT_EQ(canvas.at(0, 0), (Rgba{0x12, 0xAB, 0xFF, 0x80}));
}

TEST(TilePainterCreate, ErrorsNameTheirKind) {
    SoftwareCanvas canvas(8, 8);
    const auto good = palette_sheet(
        8, 8, [](int, int) { return 1; }, [](int) { return Rgba{9, 9, 9, 0}; }, [](int) { return std::uint8_t{255}; });
    // Half a valid file still begins with the PNG signature, so it gets past a signature check and
    // fails later, when the data runs out.
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    const std::string text = "this is not an image";
    const std::vector<std::uint8_t> garbage(text.begin(), text.end());

    // This picture and the next are well-formed PNG files, so they must be refused for their pixel
    // format and not reported as damaged.
    PngPicture rgb{2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}};
    PngPicture grey_alpha{2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {1, 255, 2, 255}, {}, {}};

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // The renderer is part of each row so that the last one can pass null with a good file:
        // decoding then succeeds and texture creation is the step that fails.
        SDL_Renderer* renderer;
        const char* kind;
    } cases[] = {
        {"garbage", garbage, canvas.renderer(), "Png: "},
        {"empty", {}, canvas.renderer(), "Png: "},
        {"truncated", truncated, canvas.renderer(), "Png: "},
        {"8-bit RGB without alpha", encode_png(rgb), canvas.renderer(), "UnsupportedFormat: "},
        {"grey with alpha", encode_png(grey_alpha), canvas.renderer(), "UnsupportedFormat: "},
        {"no renderer", good, nullptr, "TextureCreation: "},
    };
    for (const auto& c : cases) {
        auto painter = TilePainter::create_from_png(c.renderer, c.bytes);
        ASSERT_FALSE(painter.ok()) << c.name;
        EXPECT_TRUE(starts_with(painter.error(), c.kind)) << c.name << ": " << painter.error();
        // An error as long as its kind prefix would say nothing about the cause, so some text has
        // to follow it.
        EXPECT_GT(painter.error().size(), std::string(c.kind).size()) << c.name << " carries no error text";
    }
}

TEST(TilePainterCreate, PixelsThatDoNotFillTheSheetAreRefused) {
    SoftwareCanvas canvas(4, 4);
    // Four bytes per pixel make 16 bytes for a 2 by 2 sheet. The cases below miss that by one in
    // either direction, in one buffer at a time.
    const PixelBytes two_by_two(2 * 2 * 4, 200);
    // The last two rows need checks of the dimensions themselves. With no rows, the empty buffers
    // match the 2 * 0 * 4 = 0 bytes expected, and with width -2 both buffers have the right size
    // for a width of 2.
    const struct {
        const char* name;
        TileSheetPixels pixels;
    } cases[] = {
        {"sheet too short", {2, 2, PixelBytes(15, 200), two_by_two}},
        {"silhouette too long", {2, 2, two_by_two, PixelBytes(17, 200)}},
        {"no rows", {2, 0, {}, {}}},
        {"negative width", {-2, 2, two_by_two, two_by_two}},
    };
    for (const auto& c : cases) {
        auto painter = TilePainter::create_from_pixels(canvas.renderer(), c.pixels);
        ASSERT_FALSE(painter.ok()) << c.name;
        EXPECT_TRUE(starts_with(painter.error(), "UnsupportedFormat: ")) << c.name << ": " << painter.error();
    }
    // The same buffers with matching dimensions are accepted, which shows that the refusals above
    // came from the sizes and not from the data or the renderer.
    auto fitting = TilePainter::create_from_pixels(canvas.renderer(), {2, 2, two_by_two, two_by_two});
    EXPECT_TRUE(fitting.ok()) << fitting.error();
}

// ---------------------------------------------------------------- drawing

// A 512 by 512 sheet where every tile is filled with its own palette entry
// (its index), except an 8 by 8 marker of entry 100 in each tile's top-left.
std::vector<std::uint8_t> numbered_sheet() {
    // Tile indices end at 63, so entry 100 is never a tile's fill and the marker differs from it
    // in every tile. Tile 34 is filled with (68, 221, 77), and the marker is (200, 155, 77).
    return palette_sheet(
        512, 512,
        [](int x, int y) { return (x % 64 < 8 && y % 64 < 8) ? 100 : (y / 64) * 8 + x / 64; },
        [](int i) { return Rgba{static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(255 - i), 77, 0}; },
        [](int) { return std::uint8_t{255}; });
}

// Must repeat the colour rule in numbered_sheet, with the alpha of 255 that the sheet's entries
// are given.
Rgba numbered_colour(int i) { return Rgba{static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(255 - i), 77, 255}; }

TEST(TilePainterDraw, TileComesFromItsCellAndFlipsMoveTheMarker) {
    SoftwareCanvas canvas(100, 100);
    auto painter = TilePainter::create_from_png(canvas.renderer(), numbered_sheet());
    ASSERT_TRUE(painter.ok()) << painter.error();

    // The marker covers offsets 0 to 7, so 2 lies inside it. A flip sends offset 2 to 63 - 2 = 61,
    // within the mirrored range of 56 to 63.
    const struct {
        bool flip_h, flip_v;
        int marker_x, marker_y;  // a pixel inside the moved 8 by 8 marker, relative to the tile
    } cases[] = {{false, false, 2, 2}, {true, false, 61, 2}, {false, true, 2, 61}, {true, true, 61, 61}};
    for (const auto& c : cases) {
        canvas.clear({0, 0, 0, 255});
        painter->draw_tile(canvas.renderer(), 34, 10, 20, c.flip_h, c.flip_v);
        EXPECT_EQ(canvas.at(10 + 32, 20 + 32), numbered_colour(34));
        EXPECT_EQ(canvas.at(10 + c.marker_x, 20 + c.marker_y), numbered_colour(100));
        // The corner diagonally opposite the marker must show the plain fill, so a marker drawn in
        // both places would fail.
        EXPECT_EQ(canvas.at(10 + 63 - c.marker_x, 20 + 63 - c.marker_y), numbered_colour(34));
        EXPECT_EQ(canvas.at(9, 20), (Rgba{0, 0, 0, 255})) << "drew left of the destination";
        EXPECT_EQ(canvas.at(10 + 64, 20 + 63), (Rgba{0, 0, 0, 255})) << "drew wider than 64";
    }
}

TEST(TilePainterDraw, RotatedCopyTurnsAboutTheTileCentre) {
    SoftwareCanvas canvas(100, 100);
    auto painter = TilePainter::create_from_png(canvas.renderer(), numbered_sheet());
    ASSERT_TRUE(painter.ok()) << painter.error();
    canvas.clear({0, 0, 0, 255});
    painter->draw_tile_rotated(canvas.renderer(), 34, 10, 20, 90.0);
    // A quarter turn clockwise carries the top-left marker to the top-right.
    EXPECT_EQ(canvas.at(10 + 60, 20 + 3), numbered_colour(100));
    // The old marker corner now shows what was the tile's bottom-left. A clockwise quarter turn
    // takes (x, y) to (63 - y, x), so the marker pixel (3, 3) moved to (60, 3).
    EXPECT_EQ(canvas.at(10 + 3, 20 + 3), numbered_colour(34));
}

TEST(TilePainterDraw, SilhouetteCopiesSitAtTheirOffsetsUnderTheTile) {
    // Tile 0 holds one opaque red pixel at (10, 10); everything else is clear.
    const auto png = palette_sheet(
        64, 64, [](int x, int y) { return x == 10 && y == 10 ? 1 : 0; },
        [](int i) { return i == 1 ? Rgba{255, 0, 0, 0} : Rgba{0, 0, 0, 0}; },
        [](int i) { return static_cast<std::uint8_t>(i == 1 ? 255 : 0); });
    const Rgba background{0, 0, 0, 255};
    const Rgba red{255, 0, 0, 255};
    // 68 * 127 / 255 is about 33.9, hence 34.
    const Rgba shade{34, 34, 34, 255};  // (68, 68, 68) at alpha 127 over black, rounded as SDL blends

    // The expected places follow from the red pixel at (10, 10). At double width it starts at 40 +
    // 2 * 10 = 60 and is two pixels wide; mirrored, it moves to column 63 - 10 = 53 of the tile.
    const struct {
        const char* name;
        int x, y, w, h;
        bool flip_h;
        int px, py;  // where the red pixel lands
        int sx, sy;  // its size on screen
    } cases[] = {
        {"plain", 40, 40, 64, 64, false, 50, 50, 1, 1},
        {"stretched wide", 40, 40, 128, 64, false, 60, 50, 2, 1},
        {"mirrored", 40, 40, 64, 64, true, 40 + 53, 50, 1, 1},
    };
    for (const auto& c : cases) {
        SoftwareCanvas canvas(200, 200);
        auto painter = TilePainter::create_from_png(canvas.renderer(), png);
        ASSERT_TRUE(painter.ok()) << painter.error();
        canvas.clear(background);
        painter->draw_tile_with_silhouette(canvas.renderer(), 0, c.x, c.y, c.w, c.h, c.flip_h, false);

        std::set<std::pair<int, int>> red_at, shade_at;
        for (int dy = 0; dy < c.sy; ++dy) {
            for (int dx = 0; dx < c.sx; ++dx) {
                red_at.insert({c.px + dx, c.py + dy});
                // The three offsets are in screen pixels and stay the same when the tile is
                // stretched or flipped. In these cases the three copies do not overlap each other,
                // so no pixel is shaded twice.
                for (auto [ox, oy] : {std::pair{4, -2}, std::pair{-1, 0}, std::pair{0, 1}}) {
                    shade_at.insert({c.px + dx + ox, c.py + dy + oy});
                }
            }
        }
        // In the stretched case the copy one pixel to the left covers columns 59 and 60, and 60 is
        // already red.
        for (const auto& p : red_at) shade_at.erase(p);  // the tile is drawn last, over its silhouette
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                const Rgba got = canvas.at(x, y);
                Rgba want = background;
                if (red_at.count({x, y})) want = red;
                else if (shade_at.count({x, y})) want = shade;
                if (want == shade) {
                    // Blending rounding differs by one between SDL versions.
                    EXPECT_NEAR(got.r, 34, 1) << c.name << " at " << x << "," << y;
                    EXPECT_TRUE(got.r == got.g && got.g == got.b) << c.name << " at " << x << "," << y;
                } else {
                    // Pixels outside the silhouette must match exactly, and the first mismatch
                    // ends the test, which avoids thousands of messages for one misplaced tile.
                    ASSERT_EQ(got, want) << c.name << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(TilePainterDraw, AlphaModulationFadesTheSheet) {
    SoftwareCanvas canvas(64, 64);
    auto painter = TilePainter::create_from_png(canvas.renderer(), numbered_sheet());
    ASSERT_TRUE(painter.ok()) << painter.error();
    painter->set_alpha(TileTexture::Sheet, 0);
    canvas.clear({0, 0, 0, 255});
    painter->draw_tile(canvas.renderer(), 5, 0, 0, false, false);
    // At alpha 0 the draw leaves the black background as it was, so the second draw needs no new
    // clear.
    EXPECT_EQ(canvas.at(32, 32), (Rgba{0, 0, 0, 255}));
    // The alpha stays in force for later draws until it is set again; at 255 the tile's colour
    // comes back unchanged.
    painter->set_alpha(TileTexture::Sheet, 255);
    painter->draw_tile(canvas.renderer(), 5, 0, 0, false, false);
    EXPECT_EQ(canvas.at(32, 32), numbered_colour(5));
}

// ---------------------------------------------------------------- the shipped sheet

TEST(TilePainterEmbeddedSheet, HoldsPicturesAtZeroToThirtyFourAndNothingAfter) {
    SoftwareCanvas canvas(512, 512);
    auto painter = TilePainter::create(canvas.renderer());
    ASSERT_TRUE(painter.ok()) << painter.error();
    // The scan below reads a fixed 512 by 512 area in 64-pixel cells, so a sheet of another size
    // must stop the test here.
    ASSERT_EQ(painter->sheet_width(), 512);
    ASSERT_EQ(painter->sheet_height(), 512);
    canvas.clear({0, 0, 0, 0});
    copy_raw(canvas, painter->sheet(), {0, 0, 512, 512});
    for (int index = 0; index < 64; ++index) {
        const SDL_Rect r = TilePainter::source_rect(static_cast<std::uint8_t>(index));
        // Counts pixels with any alpha above zero, so even a faint stray pixel in an unused cell
        // is found.
        int opaque = 0;
        for (int y = r.y; y < r.y + 64; ++y) {
            for (int x = r.x; x < r.x + 64; ++x) opaque += canvas.at(x, y).a > 0;
        }
        // Tiles 0 to 34 fill four rows of eight and three cells of the fifth. Adding a picture to
        // the sheet means raising this limit, or the new tile is reported as one that should be
        // transparent.
        if (index <= 34) {
            EXPECT_GT(opaque, 0) << "tile " << index << " is empty";
        } else {
            EXPECT_EQ(opaque, 0) << "tile " << index << " should be transparent";
        }
    }
}

}  // namespace tile_painter_test
}  // namespace tolvane::presentation
