#pragma once
// One frame of the world as a list of drawing operations, in the order and
// with the layers the desktop viewer paints them: ground, loose treasure, the
// first level's wall shadows, the fallen then the living fighters, their
// markers and beams, the raised doors, the health pips, the wall tops and the
// fog. Every value comes from the view layer; the page only copies tiles and
// fills rectangles, so the browser and the desktop cannot draw different things.
#include <cstdint>
#include <optional>
#include <vector>

#include "view/camera.hpp"
#include "view/fighter_animation.hpp"
#include "view/level_scene.hpp"
#include "view/view_window.hpp"
#include "world/dungeon.hpp"

namespace tolvane::web {

enum class DrawKind : std::int32_t {
    Tile = 0,         // a tile of the sheet at (x, y), w by h, maybe mirrored, maybe over its silhouette
    RotatedTile = 1,  // a 64 by 64 tile turned by `angle` thousandths of a degree about its centre
    Fill = 2,         // a rectangle filled with `colour`, blended by its alpha
    Outline = 3,      // a one pixel rectangle outline in `colour`
};

inline constexpr std::int32_t kMirrorH = 1;
inline constexpr std::int32_t kMirrorV = 2;
inline constexpr std::int32_t kWithSilhouette = 4;

// Ten 32-bit numbers, read by the page straight from the module's memory.
struct DrawOp {
    std::int32_t kind = 0;
    std::int32_t tile_or_colour = 0;  // a tile index, or 0xRRGGBBAA
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t flags = 0;
    std::int32_t alpha = 255;  // the tile's opacity
    std::int32_t angle = 0;    // thousandths of a degree, clockwise
    std::int32_t reserved = 0;
};
static_assert(sizeof(DrawOp) == 40);

std::int32_t packed_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// Appends the world as the desktop viewer draws it for `camera` on an output
// of width by height pixels.
void draw_world_ops(const world::Dungeon& dungeon, view::LevelScene& scene,
                    const std::vector<view::VisualState>& visuals, view::Camera camera, std::int32_t width,
                    std::int32_t height, std::optional<std::uint64_t> selected, std::vector<DrawOp>& out);

// Where the viewer's camera stands for the player's position: aimed at the
// player's room as the game aims it, framed above the log panel. `jump` puts
// it there at once; otherwise it glides by dt seconds from `current`.
struct CameraState {
    view::Camera camera;
    view::Camera target;
};
void steer_camera(const world::Dungeon& dungeon, CameraState& state, std::int32_t width, std::int32_t height,
                  float dt, bool jump);

}  // namespace tolvane::web
