/*
 * Paints the world back to front, so that each call covers what earlier calls left on the same
 * renderer. The two flags worked out from the level index go unchanged to all three draw_level
 * calls, so ground, doors and tops are drawn under the same conditions. Fighters and visuals are
 * paired by index.
 */
#include "presentation/paint/world_view.hpp"

#include "presentation/paint/fighter_view.hpp"
#include "presentation/paint/level_view.hpp"
#include "view/fog.hpp"

namespace tolvane::presentation {

namespace {

const VisualState& pose(const std::vector<VisualState>& visuals, std::size_t slot) {
    // Static, so the returned reference outlives the call.
    static const VisualState at_rest;
    return slot < visuals.size() ? visuals[slot] : at_rest;
}

}  // namespace

void draw_world(const Level& level, LevelScene& scene, const std::vector<Fighter>& fighters,
                const std::vector<VisualState>& visuals, SDL_Renderer* renderer, TilePainter& painter,
                const WorldView& view) {
    const bool deep = level_is_deep(view.level_index);
    const bool darkness = level_is_dark(view.level_index);
    const Camera camera = view.camera;

    draw_level(level, scene, renderer, painter, camera, MapLayer::Ground, view.debug, darkness, deep);
    draw_loose_treasure(level, renderer, painter, camera);
    if (view.level_index == 0) draw_wall_shadows(level, renderer, painter, camera);
    // The list is walked once per pass, so a corpse in slot 5 is painted before a living fighter
    // in slot 0.
    for (const FighterPass pass : {FighterPass::Dead, FighterPass::Alive}) {
        for (std::size_t i = 0; i < fighters.size(); ++i) {
            const Fighter& fighter = fighters[i];
            draw_fighter(fighter, pose(visuals, i), renderer, painter, camera, pass, view.debug,
                         view.selected == fighter.id);
        }
    }
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        draw_effects(fighters[i], pose(visuals, i), renderer, painter, camera);
    }
    draw_level(level, scene, renderer, painter, camera, MapLayer::Doors, view.debug, darkness, deep);
    for (std::size_t i = 0; i < fighters.size(); ++i) draw_health_bar(fighters[i], pose(visuals, i), renderer, camera);
    draw_level(level, scene, renderer, painter, camera, MapLayer::Tops, view.debug, darkness, deep);
}

}  // namespace tolvane::presentation
