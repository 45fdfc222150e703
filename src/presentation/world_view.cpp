/*
 * Paints one level from back to front with the camera and flags of the view. Later calls paint
 * over earlier ones, so their order decides what hides what: fighters and effects come after
 * ground and treasure, doors after those, and the tops last, even over the health bars.
 */
#include "presentation/world_view.hpp"

#include "presentation/fighter_view.hpp"
#include "presentation/level_view.hpp"

namespace tolvane {

void draw_world(const Level& level, const std::vector<Fighter>& fighters, SDL_Renderer* renderer,
                TilePainter& painter, const WorldView& view) {
    // Levels count from zero: darkness starts at the second, deep at the fourth.
    const bool deep = view.level_index >= 3;
    const bool darkness = view.level_index != 0;
    const Camera camera = view.camera;

    draw_level(level, renderer, painter, camera, MapLayer::Ground, view.debug, darkness, deep);
    draw_loose_treasure(level, renderer, painter, camera);
    if (view.level_index == 0) draw_wall_shadows(level, renderer, painter, camera);
    // Dead first, so bodies lie beneath the living whatever the order of the list.
    for (const FighterPass pass : {FighterPass::Dead, FighterPass::Alive}) {
        for (const Fighter& fighter : fighters) {
            draw_fighter(fighter, renderer, painter, camera, pass, view.debug, view.selected == fighter.id);
        }
    }
    for (const Fighter& fighter : fighters) draw_effects(fighter, renderer, painter, camera);
    draw_level(level, renderer, painter, camera, MapLayer::Doors, view.debug, darkness, deep);
    for (const Fighter& fighter : fighters) draw_health_bar(fighter, renderer, camera);
    draw_level(level, renderer, painter, camera, MapLayer::Tops, view.debug, darkness, deep);
}

}  // namespace tolvane
