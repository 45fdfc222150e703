#pragma once
// How a fighter is shown moving: its step and squash, the bob of a hovering
// fighter, the shrink down the rope and the short-lived markers and beams
// over it. None of it is part of the rules; it follows from what a turn did.
#include <cstdint>
#include <vector>

#include "world/fighter.hpp"

namespace tolvane::view {

struct Effect {
    double angle = 0.0;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    float duration = 0.0f;
    float remaining = 1.0f;
    std::uint8_t tile = 0;
    bool with_shadow = false;
    friend bool operator==(const Effect&, const Effect&) = default;
};

struct VisualState {
    std::vector<Effect> effects;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::int32_t stretch_w = 0;
    std::int32_t stretch_h = 0;
    std::int32_t from_x = 0;
    std::int32_t from_y = 0;
    float move_timer = 0.0f;
    float bob_phase = 0.0f;
    float settle = 0.0f;
    bool facing_left = false;
    friend bool operator==(const VisualState&, const VisualState&) = default;
};

// The per-frame animation update, in exact 32-bit float arithmetic.
void animate(const world::Fighter& fighter, VisualState& visual, float dt, bool on_rope);

}  // namespace tolvane::view
