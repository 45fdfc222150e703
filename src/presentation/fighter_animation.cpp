#include "presentation/fighter_animation.hpp"

#include <algorithm>
#include <cmath>

#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

// Signed 32-bit arithmetic that wraps instead of overflowing: offsets and
// screen positions are presentation only and must never be undefined.
constexpr std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
constexpr std::int32_t wrapping_mul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t to_i32(float value) {
    return saturating_cast<std::int32_t>(value);
}

}  // namespace

ScreenRect sprite_rect(const Fighter& fighter, const VisualState& v, std::int32_t camera_x, std::int32_t camera_y) {
    return ScreenRect{
        wrapping_sub(wrapping_add(wrapping_mul(fighter.x, 64), v.offset_x), camera_x),
        wrapping_sub(wrapping_add(wrapping_mul(fighter.y, 64), v.offset_y), camera_y),
        wrapping_add(64, v.stretch_w),
        wrapping_add(64, v.stretch_h),
    };
}

// Every operation below is a single-precision operation written out one step
// at a time, so that the compiler cannot reorder or widen it: replays on other
// machines draw the same pixels.
void animate(const Fighter& fighter, VisualState& v, float dt, bool on_rope) {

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
        v.offset_x = to_i32(dx * t * 64.0f);
        v.offset_y = to_i32(dy * t * 64.0f);

        if (!fighter.hovers) {
            const float s = (4.0f - 4.0f * t) * t * 0.05f + 1.0f;
            v.stretch_w = wrapping_sub(to_i32(64.0f * s), 64);
            v.stretch_h = wrapping_sub(to_i32(64.0f / s), 64);
            v.offset_x = wrapping_add(v.offset_x, v.stretch_w / -2);
            v.offset_y = wrapping_add(v.offset_y, v.stretch_h / -2);
            v.offset_y = wrapping_sub(v.offset_y, to_i32((s - 1.0f) * 6.0f * 64.0f));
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
        const float shrunk = (w + 64.0f) * scale - 64.0f;
        offset = wrapping_add(offset, to_i32((w - shrunk) * 0.5f));
        stretch = to_i32(shrunk);
    };
    shrink(v.offset_x, v.stretch_w);
    shrink(v.offset_y, v.stretch_h);
}


}  // namespace tolvane::presentation
