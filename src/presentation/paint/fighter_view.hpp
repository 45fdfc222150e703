#pragma once
// Painting of fighters over the map as the view layer poses them: their
// sprites (alive or fallen), the short-lived effects over them and their
// health pips. Corpses and the living are drawn in separate passes so that no
// corpse ever covers a living fighter.
#include <SDL.h>

#include "presentation/paint/colour.hpp"
#include "presentation/paint/tile_painter.hpp"
#include "view/camera.hpp"
#include "view/fighter_animation.hpp"
#include "view/fighter_pose.hpp"
#include "world/fighter.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// Draws the fighter when it belongs to the pass (health 0: dead, otherwise
// alive). A fighter without a picture (tile 35) draws nothing at all here.
// Debug adds an outline of its cell; `selected` adds the mark under it.
void draw_fighter(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, const TilePainter& painter, Camera camera,
                  FighterPass pass, bool debug, bool selected);

// Draws the fighter's effects, faded by their remaining lifetime; shadowed
// ones upright, the others rotated by their angle. Leaves both textures of the
// painter at full alpha.
void draw_effects(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, TilePainter& painter, Camera camera);

// The fill colour of a pip of that band: grey and translucent when spent,
// otherwise red, orange or green.
Colour pip_colour(HealthBand band);

// Draws one pip per point of maximum health above the fighter, coloured by
// how much health is left. Leaves the renderer's draw blend mode on blending,
// which the fog and the panels drawn later rely on.
void draw_health_bar(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, Camera camera);

}  // namespace tolvane::presentation
