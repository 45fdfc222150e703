// The fog painter groups the fog fills of a frame (opaque ones unblended,
// transparent ones skipped, runs of one colour merged); the frames it draws
// must match, pixel for pixel, those of the former drawing, which filled every
// cell with one blended rectangle right after the cell's wall tops. That former
// tops layer is kept below as the reference.
#include "presentation/paint/fog_painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "presentation/paint/fighter_view.hpp"
#include "presentation/paint/level_view.hpp"
#include "presentation/paint/world_view.hpp"
#include "view/sight.hpp"
#include "world/dungeon.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace fog_painter_test {

// ------------------------------------------------ the former tops layer and fog

TileKind old_kind_at(const Level& level, std::int32_t x, std::int32_t y) {
    // Cells beyond the level count as rock, so the neighbour lookups in old_top_pieces need no
    // bounds test at the level's edge, and a window reaching past the level can still be drawn.
    if (!Level::inside(x, y)) return TileKind::Rock;
    return level.tiles[Level::index(x, y)].kind;
}

// An open door is left out on purpose of the rule: it does not block. Only the debug outline in
// old_tops_layer uses this; the fog itself goes by the sight list.
bool old_blocks_sight(TileKind kind) {
    return kind == TileKind::Wall || kind == TileKind::Door || kind == TileKind::LockedDoor;
}

// The wall-top pieces (dy, tile) of a cell, by the first matching piece rule.
std::vector<std::pair<int, std::uint8_t>> old_top_pieces(const Level& level, std::int32_t x, std::int32_t y,
                                                         bool deep) {
    using K = TileKind;
    // The tile number of the top depends only on the depth of the level; the offset dy depends
    // only on the neighbours.
    const std::uint8_t top = deep ? 30 : 1;
    const K k = old_kind_at(level, x, y);
    const K kb = old_kind_at(level, x, y + 1);
    const K ka = old_kind_at(level, x, y - 1);
    const K kl = old_kind_at(level, x - 1, y);
    const K kr = old_kind_at(level, x + 1, y);
    const bool between_walls = kl == K::Wall && kr == K::Wall;
    const bool door_like = k == K::Door || k == K::OpenDoor;
    // The order of these tests matters. A door of the three kinds standing between a left and a
    // right wall has no top, even with a wall below it. A locked door without both side walls is
    // not caught here or by the door_like lines, and falls through to the general rule at the end.
    if ((door_like || k == K::LockedDoor) && between_walls) return {};
    if (door_like && kb != K::Wall) return {};
    // From here on the cell below an open or closed door is known to be a wall. With no wall
    // above, the piece sits flush with the cell; with walls both above and below, it is drawn 12
    // pixels lower.
    if (door_like && ka != K::Wall) return {{0, top}};
    if (door_like) return {{12, top}};
    if (kb == K::Wall) return {{0, top}};
    return {};
}

// A cell counts as seen when any cell of a 3 by 3 block is in sight: its own row and the two rows
// below it, one column to either side. Rows above are not asked. For column 0, row 0 this leaves
// six cells, rows 0 to 2 and columns 0 and 1.
bool old_cell_seen(const std::vector<bool>& sight, const ViewWindow& w, std::int32_t column, std::int32_t row) {
    for (std::int32_t dr = 0; dr <= 2; ++dr) {
        const std::int32_t r = row + dr;
        if (r < 0 || r >= w.rows) continue;
        for (std::int32_t di = -1; di <= 1; ++di) {
            const std::int32_t i = column + di;
            // The list is stored row by row, so a column outside the window would land in another
            // row: with 20 columns, row 1 and column -1 give index 19, the last cell of row 0.
            if (i < 0 || i >= w.cols) continue;
            if (sight[static_cast<std::size_t>(r * w.cols + i)]) return true;
        }
    }
    return false;
}

// The caller must have set the blend mode to SDL_BLENDMODE_BLEND. Without darkness a cell is
// either untouched or covered in opaque grey; with darkness each cell gets a fill, whose alpha
// grows with the square of the distance to the observer.
void old_draw_fog(const LevelScene& scene, SDL_Renderer* renderer, const SDL_Rect& square, std::int32_t x,
                  std::int32_t y, bool seen, bool darkness, bool deep) {
    if (!darkness) {
        if (seen) return;
        SDL_SetRenderDrawColor(renderer, 68, 68, 68, 255);
        SDL_RenderFillRect(renderer, &square);
        return;
    }
    // An unseen cell in darkness keeps this opaque value whatever its distance.
    std::uint8_t alpha = 255;
    if (seen) {
        const float ex = static_cast<float>(x - scene.observer_x);
        const float ey = static_cast<float>(y - scene.observer_y);
        const float dist = std::sqrt(ex * ex + ey * ey);
        // The cap at 1 makes seen cells at or beyond the radius fully opaque too. At distance 2 on
        // a shallow level the ratio is 2/7, and 255 * (2/7)^2 is about 20.8 before the cast.
        const float near = std::min(1.0f, dist / (deep ? 5.5f : 7.0f));
        alpha = static_cast<std::uint8_t>(std::clamp(saturating_cast<std::int32_t>(255.0f * (near * near)), 0, 255));
    }
    // On the observer's own cell the alpha is 0, and the blended fill leaves the pixels as they
    // were. Without blending it would paint the cell solid.
    SDL_SetRenderDrawColor(renderer, 26, 26, 34, alpha);
    SDL_RenderFillRect(renderer, &square);
}

// Tops, fog and debug outline cell by cell, as the tops layer used to draw them.
void old_tops_layer(const Level& level, LevelScene& scene, SDL_Renderer* renderer, const TilePainter& painter, Camera camera,
                    bool debug, bool darkness, bool deep) {
    const ViewWindow window = output_window(renderer, camera);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // This runs before the cell loop, so whatever it draws for debug lies beneath the tops and the
    // fog.
    const std::vector<bool>& sight = drawn_sight_list(level, scene, window, renderer, camera, debug);
    for (std::int32_t row = 0; row < window.rows; ++row) {
        const std::int32_t y = window.y0 + row;
        for (std::int32_t column = 0; column < window.cols; ++column) {
            const std::int32_t x = window.x0 + column;
            // The camera is the window's top left corner in level pixels, so cells cut by the edge
            // get negative positions: x = 1 with camera.x = 100 gives -36.
            const std::int32_t sx = x * 64 - camera.x;
            const std::int32_t sy = y * 64 - camera.y;
            // Tops come before the cell's own fog, which therefore darkens them. Drawing all tops
            // first and all fog afterwards would be a different order of painting wherever a piece
            // reaches into another cell.
            for (const auto& [dy, tile] : old_top_pieces(level, x, y, deep)) {
                painter.draw_tile(renderer, tile, sx, sy + dy, false, false);
            }
            const SDL_Rect square{sx, sy, 64, 64};
            old_draw_fog(scene, renderer, square, x, y, old_cell_seen(sight, window, column, row), darkness, deep);
            // The outline follows the fog of the same cell, so it stays visible on cells that are
            // fully covered.
            if (debug && old_blocks_sight(old_kind_at(level, x, y))) {
                SDL_SetRenderDrawColor(renderer, 204, 68, 17, 255);
                SDL_RenderDrawRect(renderer, &square);
            }
        }
    }
}

// ------------------------------------------------ frames drawn both ways

struct Canvas {
    // The surface must stay declared before the renderer, whose initializer reads it. If either
    // creation fails the renderer is null, which is what the test asserts on.
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    Canvas(int w, int h)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888)),
          renderer(surface ? SDL_CreateSoftwareRenderer(surface) : nullptr) {}
    ~Canvas() {
        // The renderer goes first because it draws into the surface.
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
};

// The world of a generated run on the given level, the player standing where
// the run put them on arrival.
Dungeon dungeon_on_level(std::uint64_t seed, std::uint64_t level) {
    Dungeon dungeon = Dungeon::create(seed);
    // Each pass moves the player onto the rope and descends one level; the loop ends only because
    // descending raises level_index. Level 0 returns the fresh run untouched.
    while (dungeon.level_index < level) {
        Level& here = dungeon.current_level();
        for (std::int32_t y = 0; y < kLevelHeight; ++y) {
            for (std::int32_t x = 0; x < kLevelWidth; ++x) {
                if (here.tile_at(x, y).kind == TileKind::Rope) {
                    dungeon.player().x = x;
                    dungeon.player().y = y;
                }
            }
        }
        dungeon.descend();
    }
    return dungeon;
}

// The frame of draw_world, with the tops layer drawn the former way.
void reference_world(const Level& level, LevelScene& scene, const std::vector<Fighter>& fighters, SDL_Renderer* renderer,
                     TilePainter& painter, const WorldView& view) {
    // These two rules give three kinds of fog: none but grey on level 0, darkness with the wide
    // radius on levels 1 and 2, and darkness with the narrow one from level 3 on.
    const bool deep = view.level_index >= 3;
    const bool darkness = view.level_index != 0;
    const Camera camera = view.camera;
    const VisualState at_rest;
    draw_level(level, scene, renderer, painter, camera, MapLayer::Ground, view.debug, darkness, deep);
    draw_loose_treasure(level, renderer, painter, camera);
    if (view.level_index == 0) draw_wall_shadows(level, renderer, painter, camera);
    // All dead fighters are drawn before any living one, so the living are never hidden by a body.
    // Effects, doors and health bars follow in that order, each over the last.
    for (const FighterPass pass : {FighterPass::Dead, FighterPass::Alive}) {
        for (const Fighter& fighter : fighters) {
            draw_fighter(fighter, at_rest, renderer, painter, camera, pass, view.debug, view.selected == fighter.id);
        }
    }
    for (const Fighter& fighter : fighters) draw_effects(fighter, at_rest, renderer, painter, camera);
    draw_level(level, scene, renderer, painter, camera, MapLayer::Doors, view.debug, darkness, deep);
    for (const Fighter& fighter : fighters) draw_health_bar(fighter, at_rest, renderer, camera);
    // The tops layer must come last, since its fog has to cover fighters, doors and health bars
    // alike.
    old_tops_layer(level, scene, renderer, painter, camera, view.debug, darkness, deep);
}

struct FrameCase {
    std::uint64_t level;
    int width, height;
    std::int32_t camera_dx, camera_dy;  // from the camera centred on the player
    bool debug;
};

// Readable, stable test names ("Level3_1920x1080_at_0_0"): printed as raw
// bytes, the struct's padding would make them differ from run to run.
void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << "level " << c.level << ", " << c.width << "x" << c.height << ", camera " << c.camera_dx << ","
         << c.camera_dy << (c.debug ? ", debug" : "");
}

// Test names may hold only letters, digits and underscores, so a minus sign is written as "m": the
// second case becomes Level0_800x600_at_m37_21_debug.
std::string frame_case_name(const ::testing::TestParamInfo<FrameCase>& info) {
    const FrameCase& c = info.param;
    const auto signed_text = [](std::int32_t v) { return (v < 0 ? "m" : "") + std::to_string(v < 0 ? -v : v); };
    return "Level" + std::to_string(c.level) + "_" + std::to_string(c.width) + "x" + std::to_string(c.height) + "_at_" +
           signed_text(c.camera_dx) + "_" + signed_text(c.camera_dy) + (c.debug ? "_debug" : "");
}

class FogPainterFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FogPainterFrames, MatchTheFormerPerCellFogPixelForPixel) {
    const FrameCase c = GetParam();
    Canvas fresh(c.width, c.height);
    Canvas former(c.width, c.height);
    ASSERT_NE(fresh.renderer, nullptr) << SDL_GetError();
    ASSERT_NE(former.renderer, nullptr) << SDL_GetError();
    // SDL textures belong to the renderer they were made with, so each canvas needs a painter of
    // its own.
    auto fresh_painter = TilePainter::create(fresh.renderer);
    auto former_painter = TilePainter::create(former.renderer);
    ASSERT_TRUE(fresh_painter.ok() && former_painter.ok());

    Dungeon dungeon = dungeon_on_level(20261215 + c.level, c.level);
    const Fighter& player = dungeon.player();
    // The player's surroundings with their fighters and pips, under the fog.
    WorldView view;
    // The middle of the player's cell lands on the middle of the window before the offset is
    // added. For x = 10 and width 800 the camera is at 672 - 400 = 272, and the cell spans 368 to
    // 432.
    view.camera = Camera{player.x * 64 + 32 - c.width / 2 + c.camera_dx,
                         player.y * 64 + 32 - c.height / 2 + c.camera_dy};
    view.level_index = dungeon.level_index;
    view.debug = c.debug;
    view.selected = 0;
    Level& level = dungeon.current_level();
    LevelScene scene;
    scene.observer_x = player.x;
    scene.observer_y = player.y;

    // Each frame computes its own sight list, so both draw the debug rays.
    draw_world(level, scene, dungeon.fighters, {}, fresh.renderer, fresh_painter.value(), view);
    scene.sight_cache.clear();
    reference_world(level, scene, dungeon.fighters, former.renderer, former_painter.value(), view);
    // SDL may queue drawing commands; the surface pixels can be compared only after both queues
    // have been carried out.
    SDL_RenderFlush(fresh.renderer);
    SDL_RenderFlush(former.renderer);

    // The case must show both seen and unseen cells, or it proves little.
    const ViewWindow window = view_window(view.camera, c.width, c.height);
    const auto& sight = sight_list(level, scene, window);
    ASSERT_NE(std::count(sight.begin(), sight.end(), true), 0);
    ASSERT_NE(std::count(sight.begin(), sight.end(), false), 0);

    std::size_t differing = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < c.height; ++y) {
        // The pitch counts bytes and may exceed four times the width, so rows are found through it
        // and not through c.width.
        const auto* a = static_cast<const std::uint32_t*>(fresh.surface->pixels) + y * fresh.surface->pitch / 4;
        const auto* b = static_cast<const std::uint32_t*>(former.surface->pixels) + y * former.surface->pitch / 4;
        for (int x = 0; x < c.width; ++x) {
            // Whole 32-bit pixels are compared, alpha included, with no tolerance. Only the first
            // mismatch in reading order is remembered for the message.
            if (a[x] != b[x]) {
                if (differing++ == 0) {
                    first_x = x;
                    first_y = y;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0u) << "first difference at (" << first_x << ", " << first_y << ")";
}

// Levels 0, 1 and 3 cover the three kinds of fog, each with and without debug. The offsets and the
// odd 801 by 599 window vary how cells are cut at the edges.
INSTANTIATE_TEST_SUITE_P(Levels, FogPainterFrames,
                         ::testing::Values(FrameCase{0, 1280, 720, 0, 0, false},
                                           FrameCase{0, 800, 600, -37, 21, true},
                                           FrameCase{1, 1280, 720, 13, -50, false},
                                           FrameCase{1, 800, 600, 0, 0, true},
                                           FrameCase{3, 1920, 1080, 0, 0, false},
                                           FrameCase{3, 1280, 720, 29, 45, false},
                                           FrameCase{3, 801, 599, -5, -63, true}),
                         frame_case_name);

// ------------------------------------------------ single cells

TEST(FogPainter, FillOfACellFollowsDarknessSeenAndDistance) {
    // The whole fill is compared, so colour counts even at alpha 0: no fog is all zeros, while the
    // observer's own cell in darkness keeps the fog colour. Fractions are dropped, not rounded,
    // hence 75 from 75.9.
    struct Case {
        FogSetting setting;
        std::int32_t x, y;
        bool seen;
        FogFill expected;
    };
    // Distances 3 (a 3-4-5 triangle gives 5) and 5 against radii 7 and 5.5:
    // 255 * (5/7)^2 = 130.1, 255 * (3/5.5)^2 = 75.9, beyond the radius 255.
    const Case cases[] = {
        {{10, 10, false, false}, 40, 40, true, {0, 0, 0, 0}},
        {{10, 10, false, false}, 40, 40, false, {68, 68, 68, 255}},
        {{10, 10, true, false}, 13, 14, true, {26, 26, 34, 130}},
        {{10, 10, true, true}, 13, 10, true, {26, 26, 34, 75}},
        {{10, 10, true, false}, 10, 10, true, {26, 26, 34, 0}},
        {{10, 10, true, true}, 16, 10, true, {26, 26, 34, 255}},
        {{10, 10, true, false}, 10, 10, false, {26, 26, 34, 255}},
    };
    for (const Case& c : cases) {
        const FogFill got = fog_fill(c.setting, c.x, c.y, c.seen);
        // The cast prints alpha as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(got, c.expected) << "cell (" << c.x << ", " << c.y << ") alpha " << int(got.a);
    }
}

}  // namespace fog_painter_test
}  // namespace tolvane::presentation
