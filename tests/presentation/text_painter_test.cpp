/*
 * Lays out and draws text with a TextPainter on a software canvas, then checks the reported lines
 * and glyph boxes or reads the pixels back. The fixture gives each test a canvas cleared to black
 * and a painter with no glyphs cached yet, so pixel tests find the text by looking for anything
 * that is not black. Layout tests compare line counts, widths and heights with values worked out
 * from the face metrics. The later tests follow the glyph atlas through its life: reuse between
 * draws, growth, and the outline boxes drawn once it is full.
 */
#include "presentation/paint/text_painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/software_canvas.hpp"

namespace tolvane::presentation {
namespace text_painter_test {

using testing::Rgba;
using testing::SoftwareCanvas;

const Rgba black{0, 0, 0, 255};

// The defaults give opaque white regular text, which stands out from the black background that
// ink_of looks past.
TextSegment segment(std::string text, float size, Colour colour = {255, 255, 255, 255}, Face face = Face::Regular) {
    return TextSegment{std::move(text), size, face, colour};
}

// The bounding box of every pixel that is not the background.
struct Ink {
    // The start values are an inverted box, so the first inked pixel replaces all four through min
    // and max. If nothing is inked, right stays -1 and any() is false; the edges mean nothing
    // then.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
    bool any() const { return right >= 0; }
};

// Antialiased edge pixels count as ink too, since anything not exactly equal to the background
// widens the box.
Ink ink_of(SoftwareCanvas& canvas, Rgba background = black) {
    Ink ink;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.at(x, y) == background) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

class TextPainterTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use painter
    // without checking that it holds a value.
    void SetUp() override {
        auto made = TextPainter::create(canvas.renderer());
        ASSERT_TRUE(made.ok()) << made.error();
        painter.emplace(std::move(made).value());
        canvas.clear(black);
    }

    // A failed ASSERT returns only from this helper: the failure is recorded, but the calling test
    // carries on.
    void draw(const std::vector<TextSegment>& segments, const TextLayout& layout) {
        const Status drawn = painter->draw_text(canvas.renderer(), segments, layout);
        ASSERT_TRUE(drawn.ok()) << drawn.error();
    }

    SoftwareCanvas canvas{640, 480};
    // Declared after canvas, so it is destroyed first, before the canvas whose renderer it was
    // created with. It is optional because creation can fail and has to wait for SetUp.
    std::optional<TextPainter> painter;
};

// Both faces are 1000 units per em with ascender 950, descender -250 and no
// line gap, so a line is 1.2 times the size and the baseline sits 0.95 of
// the size below the line's top.
TEST_F(TextPainterTest, LineHeightComesFromTheFaceMetrics) {
    EXPECT_FLOAT_EQ(painter->line_height(Face::Regular, 20.0f), 24.0f);
    EXPECT_FLOAT_EQ(painter->line_height(Face::Bold, 100.0f), 120.0f);
    // The newline ends the first line after "A"; "B" at size 20 then shares the second line with
    // "C" at size 40. That line is 1.2 * 40 = 48 high and starts at 24, its baseline lies 0.95 *
    // 40 = 38 below that, and the whole text is 24 + 48 = 72 high.
    const auto& laid = painter->layout(std::vector{segment("A\nB", 20.0f), segment("C", 40.0f)}, TextLayout{});
    ASSERT_EQ(laid.lines.size(), 2u);
    EXPECT_FLOAT_EQ(laid.lines[0].height, 24.0f);
    EXPECT_FLOAT_EQ(laid.lines[1].height, 48.0f) << "a line takes the height of its largest segment";
    EXPECT_FLOAT_EQ(laid.lines[1].top, 24.0f);
    EXPECT_FLOAT_EQ(laid.lines[1].baseline, 24.0f + 38.0f);
    EXPECT_FLOAT_EQ(laid.height, 72.0f);
}

TEST_F(TextPainterTest, HorizontalAlignmentPlacesEachLineInTheBox) {
    const float x = 100.0f, width = 400.0f;
    const struct {
        HorizontalAlign align;
        const char* name;
    } cases[] = {{HorizontalAlign::Left, "left"}, {HorizontalAlign::Centre, "centre"}, {HorizontalAlign::Right, "right"}};
    for (const auto& c : cases) {
        canvas.clear(black);
        TextLayout layout;
        layout.x = x;
        layout.y = 50.0f;
        layout.max_width = width;
        layout.horizontal_align = c.align;
        draw({segment("Hull", 30.0f)}, layout);
        const Ink ink = ink_of(canvas);
        ASSERT_TRUE(ink.any()) << c.name;
        const int gap_left = ink.left - static_cast<int>(x);
        // ink.right is inclusive, so the ink ends at right + 1; the box itself runs from 100 to
        // 500.
        const int gap_right = static_cast<int>(x + width) - (ink.right + 1);
        EXPECT_GE(gap_left, 0) << c.name;
        EXPECT_GE(gap_right, 0) << c.name;
        // "H" and "l" have side bearings of about a tenth of the size.
        switch (c.align) {
            // A tenth of size 30 is 3 pixels of bearing, and the limit of 4 leaves one pixel for
            // rounding.
            case HorizontalAlign::Left: EXPECT_LE(gap_left, 4) << c.name; break;
            case HorizontalAlign::Centre: EXPECT_NEAR(gap_left, gap_right, 3) << c.name; break;
            case HorizontalAlign::Right: EXPECT_LE(gap_right, 4) << c.name; break;
        }
    }
}

TEST_F(TextPainterTest, VerticalAlignmentPlacesTheBlockInTheBox) {
    // "H" has no descender: its ink ends on the baseline, which lies a quarter
    // of the size above the bottom of its line (descender 250 of 1000).
    const float y = 40.0f, height = 300.0f, size = 40.0f;
    // A line is 1.2 * 40 = 48 high, so the two lines take 96, and the last baseline lies 10 above
    // the block's bottom. This gives 40 + 96 - 10 = 126 for top, 40 + 102 + 96 - 10 = 228 for
    // middle and 40 + 300 - 10 = 330 for bottom.
    const struct {
        VerticalAlign align;
        int baseline;  // bottom edge of the ink of the last line
        const char* name;
    } cases[] = {
        {VerticalAlign::Top, static_cast<int>(y + 2 * 48 - 10), "top"},
        {VerticalAlign::Middle, static_cast<int>(y + (height - 96) / 2 + 96 - 10), "middle"},
        {VerticalAlign::Bottom, static_cast<int>(y + height - 10), "bottom"},
    };
    for (const auto& c : cases) {
        canvas.clear(black);
        TextLayout layout;
        layout.x = 20.0f;
        layout.y = y;
        layout.max_width = 500.0f;
        layout.max_height = height;
        layout.vertical_align = c.align;
        draw({segment("H\nH", size)}, layout);
        const Ink ink = ink_of(canvas);
        ASSERT_TRUE(ink.any()) << c.name;
        // ink.bottom is the last inked row, so one is added to compare it with the baseline edge
        // below it.
        EXPECT_NEAR(ink.bottom + 1, c.baseline, 1) << c.name;
        // Two lines: the first line's H ends one line height (48) higher, so
        // the block's ink spans a line plus the cap height (about 0.71 em).
        EXPECT_NEAR(ink.bottom - ink.top + 1, 48 + 0.714 * size, 2) << c.name;
    }
}

TEST_F(TextPainterTest, WordThatDoesNotFitMovesToTheNextLine) {
    // Measured without a width limit and kept as a copy, so the later layout call cannot affect
    // it.
    const auto alone = painter->layout(std::vector{segment("alpha beta", 20.0f)}, TextLayout{});
    ASSERT_EQ(alone.lines.size(), 1u);
    const float fits = alone.lines[0].width;

    TextLayout layout;
    layout.x = 10.0f;
    layout.y = 10.0f;
    layout.max_width = fits + 2.0f;  // room for "alpha beta", not for " gamma"
    const auto& laid = painter->layout(std::vector{segment("alpha beta gamma", 20.0f)}, layout);
    ASSERT_EQ(laid.lines.size(), 2u);
    EXPECT_FLOAT_EQ(laid.lines[0].width, fits) << "the space before the moved word does not count";
    // The first glyph of line two is the g of "gamma", at the left edge.
    std::size_t first_of_second = 0;
    while (first_of_second < laid.glyphs.size() && laid.glyphs[first_of_second].box.y < 10 + 24 - 2) ++first_of_second;
    // The loop stops at the first glyph whose box starts at y 32 or lower. Line one runs from 10
    // to 34 with its baseline at 29, so its letters start higher up and are passed over.
    ASSERT_LT(first_of_second, laid.glyphs.size());
    EXPECT_EQ(laid.glyphs[first_of_second].character, U'g');
    EXPECT_NEAR(laid.glyphs[first_of_second].box.x, 10, 3);
    // 5 + 4 + 5 letters make 14: the two spaces produce no glyph.
    EXPECT_EQ(laid.glyphs.size(), 14u) << "every letter is laid out once";
}

TEST_F(TextPainterTest, LineBreaks) {
    TextLayout narrow;
    narrow.max_width = 30.0f;
    // A default layout sets no width limit, so only newlines break the text.
    TextLayout unbounded;
    // A newline closes the line it stands on: "one\n" followed by "two" makes two lines, not
    // three, and a newline at the very start leaves an empty line before the text.
    const struct {
        const char* name;
        std::vector<TextSegment> segments;
        const TextLayout* layout;
        std::size_t lines;
    } cases[] = {
        {"no width: one long line", {segment("a long line that would wrap in any box at all", 20.0f)}, &unbounded, 1},
        {"no width: hard breaks still break", {segment("one\ntwo\nthree", 20.0f)}, &unbounded, 3},
        {"hard break across segments", {segment("one\n", 20.0f), segment("two", 20.0f)}, &unbounded, 2},
        {"a word wider than the box stays whole", {segment("unbreakable", 20.0f)}, &narrow, 1},
        {"words flow across segments", {segment("ab", 20.0f), segment("cd ef", 20.0f)}, &narrow, 2},
        {"leading newline gives an empty first line", {segment("\nlog entry", 20.0f)}, &unbounded, 2},
    };
    for (const auto& c : cases) {
        const auto& laid = painter->layout(c.segments, *c.layout);
        EXPECT_EQ(laid.lines.size(), c.lines) << c.name;
    }
}

TEST_F(TextPainterTest, GlyphsAreCachedPerColourAndDrawnInIt) {
    TextLayout layout;
    layout.x = 10.0f;
    layout.y = 10.0f;
    draw({segment("ab", 30.0f, {255, 0, 0, 255})}, layout);
    EXPECT_EQ(painter->cached_glyph_count(), 2u);
    draw({segment("ab", 30.0f, {255, 0, 0, 255})}, layout);
    EXPECT_EQ(painter->cached_glyph_count(), 2u) << "a second frame reuses the atlas";
    draw({segment("ab", 30.0f, {255, 0, 0, 255}, Face::Bold)}, layout);
    EXPECT_EQ(painter->cached_glyph_count(), 4u) << "bold is another face";

    // The red text must be wiped first, because the loop below expects no red or green anywhere.
    // Over black, blue glyphs leave both channels at 0 even on their soft edges, where only the
    // blue is partial.
    canvas.clear(black);
    draw({segment("ab", 30.0f, {0, 0, 255, 255})}, layout);
    EXPECT_EQ(painter->cached_glyph_count(), 6u) << "another colour rasterises another set";
    bool solid_blue = false;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const Rgba p = canvas.at(x, y);
            EXPECT_EQ(p.r, 0);
            EXPECT_EQ(p.g, 0);
            solid_blue = solid_blue || p.b == 255;
        }
    }
    EXPECT_TRUE(solid_blue);
}

TEST_F(TextPainterTest, NameEntrySizeFits) {
    TextLayout layout;
    layout.max_width = 200.0f;
    layout.horizontal_align = HorizontalAlign::Centre;
    draw({segment("W", 100.0f)}, layout);
    // The count matters as well as the ink: a glyph with no room in the atlas is drawn as an
    // outline box, which would leave ink but add nothing to the cache.
    EXPECT_EQ(painter->cached_glyph_count(), 1u);
    EXPECT_TRUE(ink_of(canvas).any());
}

// The atlas texture starts small and grows as glyphs are placed lower down:
// glyphs cached before it grew, and those placed after, draw exactly as they
// do from a painter that has never grown.
TEST_F(TextPainterTest, GrowingTheAtlasKeepsEveryGlyphsPixels) {
    const auto snapshot = [](SoftwareCanvas& target) {
        std::vector<Rgba> pixels;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) pixels.push_back(target.at(x, y));
        return pixels;
    };
    // Only the height may change as the atlas grows; the width is checked on each call to be the
    // full atlas_size. EXPECT is used because an ASSERT cannot return from a lambda that yields a
    // value.
    const auto atlas_height = [&] {
        int w = 0, h = 0;
        EXPECT_EQ(SDL_QueryTexture(painter->atlas(), nullptr, nullptr, &w, &h), 0);
        EXPECT_EQ(w, TextPainter::atlas_size);
        return h;
    };
    const std::vector<TextSegment> small{segment("Tolvane, level 1", 18.0f, {250, 200, 90, 255}),
                                         segment(" Bold!", 24.0f, {90, 200, 250, 255}, Face::Bold)};
    const std::vector<TextSegment> large{segment("Qg", 150.0f, {200, 60, 160, 255})};
    TextLayout layout;
    layout.x = 10.0f;
    layout.y = 5.0f;

    // What a painter draws before it has ever grown, from a painter of its own.
    SoftwareCanvas fresh_canvas{640, 480};
    auto fresh = TextPainter::create(fresh_canvas.renderer());
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    fresh_canvas.clear(black);
    ASSERT_TRUE(fresh.value().draw_text(fresh_canvas.renderer(), large, layout).ok());
    const std::vector<Rgba> large_alone = snapshot(fresh_canvas);

    draw(small, layout);
    const std::vector<Rgba> small_first = snapshot(canvas);
    const int height_before = atlas_height();
    ASSERT_LT(height_before, 150) << "the small text fits in the first rows";

    // Taller glyphs in new colours until the atlas has to grow below them.
    std::uint8_t shade = 0;
    // Each pass uses a new shade, and a colour not seen before needs a glyph of its own, so every
    // draw takes more atlas space. The limit of 40 keeps the loop from running for ever if the
    // height never changes.
    while (atlas_height() == height_before) {
        ASSERT_LT(shade, 40) << "the atlas never grew";
        canvas.clear(black);
        draw({segment("W", 120.0f, {shade++, 100, 50, 255})}, layout);
    }
    EXPECT_GT(atlas_height(), height_before);
    EXPECT_LE(atlas_height(), TextPainter::atlas_size);

    // The same text in the same place must match the earlier snapshot pixel for pixel, which fails
    // if growth loses or shifts the old rows.
    canvas.clear(black);
    draw(small, layout);
    EXPECT_TRUE(snapshot(canvas) == small_first) << "glyphs cached before the atlas grew";
    canvas.clear(black);
    draw(large, layout);
    EXPECT_TRUE(snapshot(canvas) == large_alone) << "glyphs placed after the atlas grew";
}

TEST_F(TextPainterTest, FullAtlasFallsBackToOutlineBoxes) {
    // Huge glyphs in ever new colours: only a handful fit in the atlas.
    TextLayout layout;
    layout.x = 20.0f;
    layout.y = 0.0f;
    std::size_t before = 0;
    int colour = 0;
    // The cache count is taken before each draw; when a draw leaves it unchanged, the glyph found
    // no room. The loop then breaks with before holding the number that fitted.
    for (; colour < 100; ++colour) {
        before = painter->cached_glyph_count();
        draw({segment("W", 380.0f, {static_cast<std::uint8_t>(colour), 200, 100, 255})}, layout);
        if (painter->cached_glyph_count() == before) break;
    }
    ASSERT_LT(colour, 100) << "the atlas never filled";
    EXPECT_GE(before, 4u);

    const Colour outline{250, 10, 20, 255};
    canvas.clear(black);
    // An unusual draw colour is set so that the check after the draw can tell a restored colour
    // from one left behind by the outline.
    SDL_SetRenderDrawColor(canvas.renderer(), 1, 2, 3, 4);
    draw({segment("W", 380.0f, outline)}, layout);
    EXPECT_EQ(painter->cached_glyph_count(), before) << "a glyph that does not fit is not cached";

    Uint8 r, g, b, a;
    SDL_GetRenderDrawColor(canvas.renderer(), &r, &g, &b, &a);
    EXPECT_EQ((Rgba{r, g, b, a}), (Rgba{1, 2, 3, 4})) << "the draw colour is restored";

    // Laying out the same segment again gives the box that the outline must follow. Its last
    // column and row are x + w - 1 and y + h - 1.
    const auto& laid = painter->layout(std::vector{segment("W", 380.0f, outline)}, layout);
    ASSERT_EQ(laid.glyphs.size(), 1u);
    const SDL_Rect box = laid.glyphs[0].box;
    const Rgba line{outline.r, outline.g, outline.b, outline.a};
    for (int x = box.x; x < box.x + box.w; ++x) {
        EXPECT_EQ(canvas.at(x, box.y), line) << "top edge at " << x;
        EXPECT_EQ(canvas.at(x, box.y + box.h - 1), line) << "bottom edge at " << x;
    }
    for (int y = box.y; y < box.y + box.h; ++y) {
        EXPECT_EQ(canvas.at(box.x, y), line) << "left edge at " << y;
        EXPECT_EQ(canvas.at(box.x + box.w - 1, y), line) << "right edge at " << y;
    }
    EXPECT_EQ(canvas.at(box.x + box.w / 2, box.y + box.h / 2), black) << "the box is not filled";
}

}  // namespace text_painter_test
}  // namespace tolvane::presentation
