/*
 * Draws fighters, their effects and their health pips into a software canvas and reads single
 * pixels back. The sheet gives the quarters of a tile different colours, so one pixel tells which
 * tile was drawn there and how it was turned or mirrored. Each scene starts black, which tells an
 * untouched pixel from a drawn one. The case tables hold positions and colours worked out
 * beforehand, and the effect tests also check that fading one sprite does not carry over to the
 * next through the shared textures.
 */
#include "presentation/paint/fighter_view.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "quadrant_sheet.hpp"
#include "support/software_canvas.hpp"

namespace tolvane::presentation {
namespace fighter_view_test {

using testing::Rgba;
using testing::SoftwareCanvas;
using testing::TileSpot;

constexpr Rgba kBlack{0, 0, 0, 255};

// The fighters below stand on cell (2, 2), whose square is drawn at (128, 128).
constexpr int kCellLeft = 128;
constexpr int kCellTop = 128;

// The canvas is declared first because the painter is made from its renderer; members are
// destroyed in reverse order, so the painter goes first. GoogleTest's ASSERT macros cannot be used
// in a constructor, so a sheet that fails to load leaves the painter empty and the tests assert on
// it before drawing. At 64 px a cell the canvas holds 5 by 4 cells, which leaves room around cell
// (2, 2).
struct Scene {
    SoftwareCanvas canvas{320, 256};
    std::optional<TilePainter> painter;

    Scene() {
        const auto& png = testing::quadrant_sheet_png();
        auto created = TilePainter::create_from_png(canvas.renderer(), png);
        if (created.ok()) painter.emplace(std::move(created).value());
        canvas.clear(kBlack);
    }
};

Fighter fighter_at_2_2(std::int32_t max_health, std::int32_t health, std::uint8_t tile) {
    Fighter fighter;
    fighter.x = 2;
    fighter.y = 2;
    fighter.max_health = max_health;
    fighter.health = health;
    fighter.tile = tile;
    return fighter;
}

// Blending rounds, so each channel may be off by two: for an expected 113, 115 passes and 116 does
// not. The colour version leaves alpha out.
bool near(std::uint8_t actual, int expected) { return std::abs(static_cast<int>(actual) - expected) <= 2; }
bool near(Rgba actual, Rgba expected) {
    return near(actual.r, expected.r) && near(actual.g, expected.g) && near(actual.b, expected.b);
}
std::string text(Rgba c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// ------------------------------------------------------------------ health pips

struct PipCase {
    std::int32_t max_health, health;
    std::int32_t offset_x, offset_y;
    // The left and top values give the corner of the first pip's fill, without its outline; the
    // width is that of the fill, and the step runs from one fill's left edge to the next.
    int first_left, step, width, top;  // worked out by hand
    Rgba lit;                          // colour of the pips below the health
};

TEST(FighterView, HealthPipsAreSpacedAndColouredByWhatIsLeft) {
    constexpr Rgba red{204, 51, 34, 255};
    constexpr Rgba orange{238, 170, 34, 255};
    constexpr Rgba green{102, 204, 51, 255};
    constexpr Rgba grey_over_black{113, 113, 113, 255};  // (170, 170, 170) at alpha 170
    // The share of health left picks the colour: 3/10 and 1/5 are red, 6/10 is orange, 7/10 and
    // 5/5 are green. The row follows the sprite's offset: -16 takes the top from 118 to 102, and 5
    // takes the left edge from 133 to 138.
    const PipCase cases[] = {
        // Ten pips 7 px apart and 6 px wide, starting 3 px left of the cell.
        {10, 3, 0, 0, 125, 7, 6, 118, red},
        {10, 6, 0, 0, 125, 7, 6, 118, orange},
        {10, 7, 0, -16, 125, 7, 6, 102, green},
        // Five pips: step (15 + 44) / 5 = 11, width 11 + 1 - 4 = 8, base + 1, centred by 4.
        {5, 5, 5, 0, 138, 11, 8, 118, green},
        {5, 1, 0, 0, 133, 11, 8, 118, red},
        // Nine pips of a corpse, all grey: step 71 / 9 = 7, centred by 0.
        {9, 0, 0, 0, 128, 7, 6, 118, grey_over_black},
    };
    for (const PipCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "max " << c.max_health << " health " << c.health);
        Scene scene;
        ASSERT_TRUE(scene.painter.has_value());
        Fighter fighter = fighter_at_2_2(c.max_health, c.health, 16);
        VisualState visual;
        visual.offset_x = c.offset_x;
        visual.offset_y = c.offset_y;
        draw_health_bar(fighter, visual, scene.canvas.renderer(), Camera{0, 0});

        // A fill is 8 rows high, so this row is well inside it. In the first case the last pip
        // starts at 125 + 63 = 188, fills up to 193 and has its outline at 194, so the column at
        // 195, read after the loop, must be black again.
        const int mid = c.top + 4;
        for (int i = 0; i < c.max_health; ++i) {
            SCOPED_TRACE(::testing::Message() << "pip " << i);
            const int left = c.first_left + i * c.step;
            const Rgba fill = i < c.health ? c.lit : grey_over_black;
            EXPECT_TRUE(near(scene.canvas.at(left, mid), fill)) << text(scene.canvas.at(left, mid));
            EXPECT_TRUE(near(scene.canvas.at(left + c.width - 1, mid), fill));
            EXPECT_TRUE(near(scene.canvas.at(left, c.top), fill));
            EXPECT_TRUE(near(scene.canvas.at(left, c.top + 7), fill));
            // The dim outline, not the fill, on every side.
            EXPECT_LT(scene.canvas.at(left - 1, mid).r, 40);
            // The fill colours used here have a red value of at least 102, so one under 40 cannot
            // be fill. At step 7 and width 6 neighbours share this column: pip 0 fills 125 to 130,
            // the outline is at 131 and pip 1 starts at 132.
            EXPECT_LT(scene.canvas.at(left + c.width, mid).r, 40);
            EXPECT_LT(scene.canvas.at(left, c.top - 1).r, 40);
            EXPECT_LT(scene.canvas.at(left, c.top + 8).r, 40);
        }
        // Nothing past the last pip's outline.
        EXPECT_EQ(scene.canvas.at(c.first_left + c.max_health * c.step, mid), kBlack);

        // The draw blend mode is renderer state that outlasts the call. The variable starts with
        // another mode, so the check passes only if the renderer reports blending.
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetRenderDrawBlendMode(scene.canvas.renderer(), &mode);
        EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    }
}

// ------------------------------------------------------------------ sprites

struct SpriteCase {
    const char* name;
    std::int32_t health;
    std::uint8_t tile;
    bool facing_left;
    std::int32_t offset_x, offset_y, stretch_w;
    FighterPass pass;
    bool selected, debug;
    int x, y;                      // pixel read back
    // Quarter 0 of a tile is the top left, 1 the top right and 2 the bottom left, so a mirrored
    // sprite shows quarter 1 where 0 would be. The colour is compared only when there is no spot.
    std::optional<TileSpot> spot;  // the tile expected there, or else
    Rgba colour;                   // the exact colour expected there
};

TEST(FighterView, FightersAreDrawnInTheirPassWithTheirTileAndMarks) {
    using P = FighterPass;
    constexpr int L = kCellLeft;
    constexpr int T = kCellTop;
    // The pixels are picked where the tested thing shows by itself. A sprite lifted by 16 ends at
    // T + 47, so the mark at T + 56 and the debug square at T + 63 lie free below it. A stretch of
    // 16 makes the sprite 80 px wide, so its left half covers 40 px and L + 36 still shows quarter
    // 0, where an unstretched sprite would show quarter 1.
    const SpriteCase cases[] = {
        {"alive, alive pass", 4, 16, false, 0, 0, 0, P::Alive, false, false, L + 16, T + 16, TileSpot{16, 0}, {}},
        {"alive, mirrored", 4, 16, true, 0, 0, 0, P::Alive, false, false, L + 16, T + 16, TileSpot{16, 1}, {}},
        {"alive, dead pass", 4, 16, false, 0, 0, 0, P::Dead, false, false, L + 16, T + 16, std::nullopt, kBlack},
        {"dead slime, dead tile", 0, 16, false, 0, 0, 0, P::Dead, false, false, L + 16, T + 16, TileSpot{17, 0}, {}},
        {"dead, mirrored", 0, 22, true, 0, 0, 0, P::Dead, false, false, L + 16, T + 16, TileSpot{23, 1}, {}},
        {"dead, alive pass", 0, 16, false, 0, 0, 0, P::Alive, false, false, L + 16, T + 16, std::nullopt, kBlack},
        {"dead astronaut keeps its tile", 0, 3, false, 0, 0, 0, P::Dead, false, false, L + 16, T + 16,
         TileSpot{3, 0}, {}},
        {"offset sprite, left half", 4, 16, false, 10, -16, 0, P::Alive, false, false, L + 12, T - 14,
         TileSpot{16, 0}, {}},
        {"offset sprite, right half", 4, 16, false, 10, -16, 0, P::Alive, false, false, L + 43, T - 14,
         TileSpot{16, 1}, {}},
        {"stretched sprite", 4, 16, false, 0, 0, 16, P::Alive, false, false, L + 36, T + 10, TileSpot{16, 0}, {}},
        {"selection mark under a lifted sprite", 4, 16, false, 0, -16, 0, P::Alive, true, false, L + 16, T + 56,
         TileSpot{9, 2}, {}},
        {"no mark unless selected", 4, 16, false, 0, -16, 0, P::Alive, false, false, L + 16, T + 56, std::nullopt,
         kBlack},
        {"debug square, alive", 4, 16, false, 0, -16, 0, P::Alive, false, true, L, T + 63, std::nullopt,
         Rgba{68, 204, 17, 255}},
        {"debug square, dead", 0, 16, false, 0, 8, 0, P::Dead, false, true, L + 2, T, std::nullopt,
         Rgba{17, 85, 17, 255}},
        {"no picture: no mark", 4, 35, false, 0, -16, 0, P::Alive, true, true, L + 16, T + 56, std::nullopt, kBlack},
        {"no picture: no debug square", 4, 35, false, 0, -16, 0, P::Alive, true, true, L, T + 63, std::nullopt,
         kBlack},
        {"no picture: no sprite", 4, 35, false, 0, 0, 0, P::Alive, true, true, L + 16, T + 16, std::nullopt, kBlack},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        ASSERT_TRUE(scene.painter.has_value());
        Fighter fighter = fighter_at_2_2(4, c.health, c.tile);
        VisualState visual;
        visual.facing_left = c.facing_left;
        visual.offset_x = c.offset_x;
        visual.offset_y = c.offset_y;
        visual.stretch_w = c.stretch_w;
        // The call takes debug before selected, the reverse of their order in the case table; both
        // are bool, so a swap would compile.
        draw_fighter(fighter, visual, scene.canvas.renderer(), *scene.painter, Camera{0, 0}, c.pass, c.debug, c.selected);
        const Rgba pixel = scene.canvas.at(c.x, c.y);
        if (c.spot) {
            EXPECT_EQ(testing::spot_of(pixel), c.spot) << text(pixel);
        } else {
            EXPECT_EQ(pixel, c.colour) << text(pixel);
        }
    }
}

// ------------------------------------------------------------------ effects

Uint8 alpha_mod(SDL_Texture* texture) {
    Uint8 alpha = 0;
    SDL_GetTextureAlphaMod(texture, &alpha);
    return alpha;
}

TEST(FighterView, EffectsFadeWithTheirLifetimeAndLeaveTheTexturesOpaque) {
    Scene scene;
    ASSERT_TRUE(scene.painter.has_value());
    Fighter fighter = fighter_at_2_2(5, 5, 3);
    VisualState visual;
    visual.offset_x = 2;
    visual.offset_y = -16;
    Effect fading;
    fading.tile = 34;
    fading.remaining = 0.5f;  // alpha int(127.5) = 127
    fading.offset_x = 4;
    fading.offset_y = -20;
    visual.effects.push_back(fading);
    draw_effects(fighter, visual, scene.canvas.renderer(), *scene.painter, Camera{0, 0});

    // Drawn at the cell plus both offsets: (128 + 4 + 2, 128 - 20 - 16).
    const int left = kCellLeft + 6;
    const int top = kCellTop - 36;
    const Rgba tile_colour = testing::quadrant_colour(34, 0);
    const Rgba expected{static_cast<std::uint8_t>(tile_colour.r * 127 / 255),
                        static_cast<std::uint8_t>(tile_colour.g * 127 / 255),
                        static_cast<std::uint8_t>(tile_colour.b * 127 / 255), 255};
    EXPECT_TRUE(near(scene.canvas.at(left + 16, top + 16), expected)) << text(scene.canvas.at(left + 16, top + 16));
    EXPECT_EQ(scene.canvas.at(left - 1, top + 16), kBlack);  // unshadowed: nothing around it
    // Alpha modulation is kept by the texture, which later sprites share, so a value left at 127
    // would fade them too.
    EXPECT_EQ(alpha_mod(scene.painter->sheet()), 255);
    EXPECT_EQ(alpha_mod(scene.painter->silhouette()), 255);
}

TEST(FighterView, UnshadowedEffectsTurnAboutTheirCentre) {
    Scene scene;
    ASSERT_TRUE(scene.painter.has_value());
    Fighter fighter = fighter_at_2_2(5, 5, 3);
    VisualState visual;
    Effect beam;
    beam.tile = 32;
    beam.angle = 90.0;  // clockwise: the bottom-left quarter comes to the top left
    visual.effects.push_back(beam);
    draw_effects(fighter, visual, scene.canvas.renderer(), *scene.painter, Camera{0, 0});
    // A clockwise quarter turn about the centre keeps the picture on its own square: the top-left
    // quarter moves to the top right and the top-right one to the bottom right. A turn about a
    // corner would carry it off these spots.
    EXPECT_EQ(testing::spot_of(scene.canvas.at(kCellLeft + 16, kCellTop + 16)), (TileSpot{32, 2}));
    EXPECT_EQ(testing::spot_of(scene.canvas.at(kCellLeft + 48, kCellTop + 16)), (TileSpot{32, 0}));
    EXPECT_EQ(testing::spot_of(scene.canvas.at(kCellLeft + 48, kCellTop + 48)), (TileSpot{32, 1}));
}

TEST(FighterView, ShadowedEffectFadesItsShadowTooButLaterSpritesKeepTheirs) {
    // The first silhouette copy lies 4 px right of the tile, so the pixel 66 px
    // right of the tile's left edge shows the silhouette alone: grey 68 at
    // alpha 127 (half of the sheet's 255), modulated by the effect's alpha.
    Scene scene;
    ASSERT_TRUE(scene.painter.has_value());
    Fighter fighter = fighter_at_2_2(5, 5, 3);
    VisualState visual;
    Effect hit;
    hit.tile = 34;
    hit.with_shadow = true;
    hit.remaining = 0.5f;
    visual.effects.push_back(hit);
    draw_effects(fighter, visual, scene.canvas.renderer(), *scene.painter, Camera{0, 0});
    // On black the shadow alone gives 68 * 127 / 255, about 34; the effect's own alpha of 127
    // halves that to about 17.
    EXPECT_TRUE(near(scene.canvas.at(kCellLeft + 66, kCellTop + 10), Rgba{17, 17, 17, 255}))
        << text(scene.canvas.at(kCellLeft + 66, kCellTop + 10));
    EXPECT_EQ(testing::spot_of(scene.canvas.at(kCellLeft + 16, kCellTop + 16)), std::nullopt);  // faded

    scene.canvas.clear(kBlack);
    // The visual still holds the effect, but this call draws only the sprite, so the exact colour
    // of tile 3 is found below. A shadow of 34 instead of 17 means that the fade was undone.
    draw_fighter(fighter, visual, scene.canvas.renderer(), *scene.painter, Camera{0, 0}, FighterPass::Alive, false, false);
    EXPECT_TRUE(near(scene.canvas.at(kCellLeft + 66, kCellTop + 10), Rgba{34, 34, 34, 255}))
        << text(scene.canvas.at(kCellLeft + 66, kCellTop + 10));
    EXPECT_EQ(testing::spot_of(scene.canvas.at(kCellLeft + 16, kCellTop + 16)), (TileSpot{3, 0}));
}

TEST(FighterView, FighterWithoutPictureStillShowsEffectsAndPips) {
    Scene scene;
    ASSERT_TRUE(scene.painter.has_value());
    Fighter fighter = fighter_at_2_2(1, 1, TilePainter::no_tile);
    VisualState visual;
    Effect miss;
    miss.tile = 33;
    visual.effects.push_back(miss);
    // Selection and debug are both asked for, yet without a picture neither is drawn, while
    // effects and pips do not need the fighter's tile. The single pip fills rows 118 to 125, so
    // the row read last, 128 - 6 = 122, lies inside it.
    draw_fighter(fighter, visual, scene.canvas.renderer(), *scene.painter, Camera{0, 0}, FighterPass::Alive, true, true);
    draw_effects(fighter, visual, scene.canvas.renderer(), *scene.painter, Camera{0, 0});
    draw_health_bar(fighter, visual, scene.canvas.renderer(), Camera{0, 0});
    EXPECT_EQ(testing::spot_of(scene.canvas.at(kCellLeft + 16, kCellTop + 16)), (TileSpot{33, 0}));
    // One pip: step 47, width 43, at the cell + 2 + 8, 10 px above it.
    EXPECT_EQ(scene.canvas.at(kCellLeft + 10, kCellTop - 6), (Rgba{102, 204, 51, 255}));
}

}  // namespace fighter_view_test
}  // namespace tolvane::presentation
