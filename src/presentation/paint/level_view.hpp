#pragma once
// Painting of the level map as the view layer lays it out: each cell's wall
// pieces in their layer, the treasure and wall shadows over the ground, and
// with the tops the fog of what the player cannot see (and, in debug mode,
// the sight rays and the outlines of the cells that block them).
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "presentation/paint/tile_painter.hpp"
#include "view/camera.hpp"
#include "view/level_scene.hpp"
#include "view/view_window.hpp"
#include "view/wall_pieces.hpp"
#include "world/level.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// The window for the renderer's current output size. A failure to read the
// size stops the program.
ViewWindow output_window(SDL_Renderer* renderer, Camera camera);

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

// The sight list of the window (see view::sight_list); in debug mode a miss
// also draws the rays' sample points.
const std::vector<bool>& drawn_sight_list(const Level& level, LevelScene& scene, ViewWindow window,
                                          SDL_Renderer* renderer, Camera camera, bool debug);

}  // namespace tolvane::presentation
