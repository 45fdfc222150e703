/*
 * Works out the camera corner that frames a map point, and moves a camera towards a wanted one
 * frame by frame: glide splits the frame's travel between the axes, approach stops each at its
 * goal.
 */
#include "presentation/camera.hpp"

#include <algorithm>
#include <cmath>

#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

// One coordinate moving towards its wanted value by at most `step`, never past it.
std::int32_t approach(std::int32_t current, std::int32_t wanted, std::int32_t step) {
    // In 64 bits the step cannot overflow near the 32-bit limits; the result lies between both
    // inputs, so it fits again.
    const std::int64_t c = current;
    const std::int64_t w = wanted;
    if (c < w) return static_cast<std::int32_t>(std::min(c + step, w));
    if (c > w) return static_cast<std::int32_t>(std::max(c - step, w));
    return current;
}

}  // namespace

Camera framing(const Camera& target, std::int64_t width, std::int64_t height) {
    return Camera{static_cast<std::int32_t>(target.x - width / 2), static_cast<std::int32_t>(target.y - (height - 150) / 2)};
}

Camera glide(const Camera& current, const Camera& wanted, float dt) {
    const float dx = static_cast<float>(static_cast<std::int64_t>(wanted.x) - current.x);
    const float dy = static_cast<float>(static_cast<std::int64_t>(wanted.y) - current.y);
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance == 0.0f) return current;
    const float speed = 1000.0f * dt;
    // With dt 0.5 (500 pixels) and a gap of 600 by 800, the steps are 300 and 400. The floor of 1
    // keeps a nearly level axis from stalling.
    const std::int32_t step_x = world::saturating_cast<std::int32_t>(std::max(1.0f, speed * std::fabs(dx) / distance));
    const std::int32_t step_y = world::saturating_cast<std::int32_t>(std::max(1.0f, speed * std::fabs(dy) / distance));
    return Camera{approach(current.x, wanted.x, step_x), approach(current.y, wanted.y, step_y)};
}

}  // namespace tolvane::presentation
