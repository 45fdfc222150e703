/*
 * Keeps a countdown per opening door, keyed by its cell, and drops it once it runs out.
 */
#include "view/level_scene.hpp"

namespace tolvane::view {
namespace {
constexpr float kDoorAnimationSeconds = 0.066f;
}  // namespace

void LevelScene::start_door_animation(std::int32_t x, std::int32_t y) {
    // A negative coordinate would become a huge unsigned key in the cast below.
    if (x < 0 || y < 0) return;
    door_animations[{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)}] = kDoorAnimationSeconds;
}

void LevelScene::age_door_animations(float dt) {
    for (auto it = door_animations.begin(); it != door_animations.end();) {
        it->second -= dt;
        // Written as a negated test so that a NaN timer is removed too instead of staying for
        // ever.
        if (!(it->second > 0.0f)) {
            it = door_animations.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tolvane::view
