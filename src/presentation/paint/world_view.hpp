#pragma once
// One frame of the game world in its fixed order: ground, treasure, shadows,
// corpses, the living, effects, raised doors, health pips, then wall tops and
// fog. The order is what makes walls hide fighters and the fog hide all.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "presentation/paint/tile_painter.hpp"
#include "view/camera.hpp"
#include "view/fighter_animation.hpp"
#include "view/level_scene.hpp"
#include "world/fighter.hpp"
#include "world/level.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

struct WorldView {
    Camera camera;
    std::uint64_t level_index = 0;         // 0 to 3: darkness below the first level, planks on the last
    bool debug = false;                    // cell outlines and sight rays
    std::optional<std::uint64_t> selected; // id of the fighter drawn with the selection mark
};

// `visuals` holds the pose of each fighter by slot; a fighter without one is
// drawn at rest.
void draw_world(const Level& level, LevelScene& scene, const std::vector<Fighter>& fighters,
                const std::vector<VisualState>& visuals, SDL_Renderer* renderer, TilePainter& painter,
                const WorldView& view);

}  // namespace tolvane::presentation
