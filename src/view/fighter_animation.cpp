#include "view/fighter_animation.hpp"

#include <algorithm>
#include <cmath>

#include "view/cell_geometry.hpp"
#include "world/numeric.hpp"

namespace tolvane::view {
namespace {

using world::wrapping_sub;

std::int32_t to_i32(float value) {
    return world::saturating_cast<std::int32_t>(value);
}

using world::wrapping_add;

// The cell size for the float arithmetic of the poses.
constexpr float kCellFloat = static_cast<float>(kCellPixels);

}  // namespace

// Every operation below is a single-precision operation written out one step
// at a time, so that the compiler cannot reorder or widen it: replays on other
// machines draw the same pixels.
void animate(const world::Fighter& fighter, VisualState& v, float dt, bool on_rope) {

    for (Effect& effect : v.effects) effect.remaining -= dt / effect.duration;
    std::erase_if(v.effects, [](const Effect& effect) { return !(effect.remaining > 0.0f); });

    if (v.move_timer > 0.0f) {
        const float step_time = on_rope ? 0.35f : (fighter.hovers ? 0.3f : 0.15f);
        // fmax/fmin drop a not-a-number, so a broken frame time ends the move
        // instead of freezing the timer at NaN.
        v.move_timer = std::fmax(v.move_timer - dt / step_time, 0.0f);
        const float t = std::fmin(v.move_timer, 1.0f);

        const float dx = static_cast<float>(wrapping_sub(v.from_x, fighter.x));
        const float dy = static_cast<float>(wrapping_sub(v.from_y, fighter.y));
        v.offset_x = to_i32(dx * t * kCellFloat);
        v.offset_y = to_i32(dy * t * kCellFloat);

        if (!fighter.hovers) {
            const float s = (4.0f - 4.0f * t) * t * 0.05f + 1.0f;
            v.stretch_w = wrapping_sub(to_i32(kCellFloat * s), kCellPixels);
            v.stretch_h = wrapping_sub(to_i32(kCellFloat / s), kCellPixels);
            v.offset_x = wrapping_add(v.offset_x, v.stretch_w / -2);
            v.offset_y = wrapping_add(v.offset_y, v.stretch_h / -2);
            v.offset_y = wrapping_sub(v.offset_y, to_i32((s - 1.0f) * 6.0f * kCellFloat));
        }
    } else {
        v.from_x = fighter.x;
        v.from_y = fighter.y;
        v.offset_x = 0;
        v.offset_y = 0;
        v.stretch_w = 0;
        v.stretch_h = 0;
    }
    const float t = std::fmin(v.move_timer, 1.0f);

    if (fighter.health > 0) v.offset_y = wrapping_sub(v.offset_y, 16);

    if (fighter.health > 0 && fighter.hovers) {
        v.bob_phase += dt;
    } else if (v.settle < 1.0f) {
        v.settle = std::fmin(v.settle + 2.0f * dt, 1.0f);
    }
    const float bob = (std::cos(4.0f * v.bob_phase) - 1.0f) * 8.0f * (1.0f - v.settle);
    v.offset_y = wrapping_add(v.offset_y, to_i32(bob));

    // Climbing down the rope shrinks the sprite about its centre.
    const float scale = on_rope ? std::sqrt(t) : 1.0f;
    const auto shrink = [scale](std::int32_t& offset, std::int32_t& stretch) {
        const float w = static_cast<float>(stretch);
        const float shrunk = (w + kCellFloat) * scale - kCellFloat;
        offset = wrapping_add(offset, to_i32((w - shrunk) * 0.5f));
        stretch = to_i32(shrunk);
    };
    shrink(v.offset_x, v.stretch_w);
    shrink(v.offset_y, v.stretch_h);
}


}  // namespace tolvane::view
