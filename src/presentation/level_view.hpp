#pragma once
// Drawing of the level map in the three-quarter view: walls are two cells tall
// on screen (a wall cell shows its face, the cell above it the wall's top), so
// one map cell can contribute pictures to three layers. Fighters are drawn
// between the layers, and the fog of what the player cannot see goes over all.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "presentation/camera.hpp"
#include "presentation/level_scene.hpp"
#include "presentation/tile_painter.hpp"
#include "world/level.hpp"
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

// The cells drawn this frame: columns x0 .. x0 + cols - 1, rows y0 .. y0 + rows - 1.
struct ViewWindow {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    friend bool operator==(const ViewWindow&, const ViewWindow&) = default;
};

// The window for a camera and a renderer output of width by height pixels; one
// spare column and row on each far side cover the partly shown cells.
ViewWindow view_window(Camera camera, std::int32_t width, std::int32_t height);

// The window for the renderer's current output size. A failure to read the
// size stops the program.
ViewWindow view_window(SDL_Renderer* renderer, Camera camera);

// Layer 0 holds floors and wall faces, layer 1 the raised closed doors of
// horizontal walls (drawn over fighters), layer 2 the wall tops (drawn over
// everything but the fog).
enum class MapLayer : int { Ground = 0, Doors = 1, Tops = 2 };

// Draws one layer of every view cell. The tops layer also takes the sight list
// (computed on a miss and kept in the scene's cache) and draws the fog:
// darkness (any level but the first) darkens seen cells with distance and
// blacks out unseen ones; without it unseen cells are filled grey. `deep`
// selects the plank tiles of the bottom level and its shorter sight radius.
void draw_level(const Level& level, LevelScene& scene, SDL_Renderer* renderer, const TilePainter& painter, Camera camera,
                MapLayer layer, bool debug, bool darkness, bool deep);

// Treasure lying on the floor, over the ground layer.
void draw_loose_treasure(const Level& level, SDL_Renderer* renderer, const TilePainter& painter, Camera camera);

// The soft wall shadows of the first level, over the ground layer.
void draw_wall_shadows(const Level& level, SDL_Renderer* renderer, const TilePainter& painter, Camera camera);

// Which view cells the observer cell can see, row-major (row * cols + column).
// Taken from the scene's sight cache, or marched ray by ray and stored there on
// a miss; in debug mode a miss also draws the rays' sample points.
const std::vector<bool>& sight_list(const Level& level, LevelScene& scene, ViewWindow window, SDL_Renderer* renderer,
                                    Camera camera, bool debug);

// Whether the map drawing shows the cell uncovered in this window: a view cell
// that the fog leaves seen and, on a dark level, nearer than the radius at
// which seen cells turn fully dark. What the player can point at.
bool cell_shown(const Level& level, LevelScene& scene, ViewWindow window, std::int32_t x, std::int32_t y, bool darkness, bool deep);

}  // namespace tolvane::presentation
