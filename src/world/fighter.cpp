#include "world/fighter.hpp"

#include <algorithm>
#include <cmath>

#include "world/numeric.hpp"

namespace tolvane {

namespace {

const std::string kEmptyText;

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

const char* stat_display_text(Stat stat) {
    switch (stat) {
        case Stat::Arm:
            return "Arm";
        case Stat::Leg:
            return "Leg";
        case Stat::Finger:
            return "Finger";
    }
    return "Finger";
}

FighterName FighterName::custom(std::string text) {
    FighterName name(FighterKind::Custom);
    name.custom_ = std::make_unique<std::string>(std::move(text));
    return name;
}

FighterName::FighterName(const FighterName& other)
    : kind_(other.kind_),
      custom_(other.custom_ ? std::make_unique<std::string>(*other.custom_) : nullptr) {}

FighterName& FighterName::operator=(const FighterName& other) {
    if (this != &other) {
        kind_ = other.kind_;
        custom_ = other.custom_ ? std::make_unique<std::string>(*other.custom_) : nullptr;
    }
    return *this;
}

const std::string& FighterName::custom_text() const {
    return custom_ ? *custom_ : kEmptyText;
}

bool operator==(const FighterName& a, const FighterName& b) {
    if (a.kind_ != b.kind_) return false;
    return a.kind_ != FighterKind::Custom || a.custom_text() == b.custom_text();
}

std::string display_name(const FighterName& name) {
    switch (name.kind()) {
        case FighterKind::Custom:
            return name.custom_text();
        case FighterKind::Astronaut:
            return "Astronaut";
        case FighterKind::Dummy:
            return "Dummy";
        case FighterKind::Slime:
            return "Slime";
        case FighterKind::Roach:
            return "Roach";
        case FighterKind::RockMan:
            return "Rock Man";
        case FighterKind::SuperiorMetalBeing:
            return "Superior Metal Being";
    }
    return name.custom_text();
}

bool Fighter::same_state(const Fighter& other) const {
    return id == other.id && name == other.name && x == other.x && y == other.y &&
           max_health == other.max_health && health == other.health && arm == other.arm &&
           leg == other.leg && finger == other.finger && treasure == other.treasure &&
           hovers == other.hovers && retaliation == other.retaliation &&
           training == other.training && tile == other.tile;
}

namespace {

FighterTemplate make_template(FighterKind kind, Behaviour behaviour, std::int32_t health,
                              std::int32_t arm, std::int32_t leg, std::int32_t finger,
                              std::int32_t treasure, bool hovers, std::uint8_t tile) {
    FighterTemplate t;
    t.name = FighterName(kind);
    t.behaviour = behaviour;
    t.max_health = health;
    t.health = health;
    t.arm = arm;
    t.leg = leg;
    t.finger = finger;
    t.treasure = treasure;
    t.hovers = hovers;
    t.tile = tile;
    return t;
}

}  // namespace

FighterTemplate astronaut_template() {
    return make_template(FighterKind::Astronaut, Behaviour{BehaviourKind::Player, false, 0.0f, 0},
                         5, 10, 10, 10, 0, false, 3);
}

FighterTemplate slime_template() {
    return make_template(FighterKind::Slime, Behaviour{BehaviourKind::Retaliate, false, 0.0f, 0}, 4,
                         12, 8, 1, 0, false, 16);
}

FighterTemplate roach_template() {
    return make_template(FighterKind::Roach, Behaviour{BehaviourKind::Wander, false, 0.0f, 0}, 3,
                         10, 13, 8, 0, false, 18);
}

FighterTemplate rock_man_template() {
    return make_template(FighterKind::RockMan, Behaviour{BehaviourKind::Hunt, false, 4.0f, 0}, 7,
                         10, 14, 5, 0, false, 20);
}

FighterTemplate superior_metal_being_template() {
    return make_template(FighterKind::SuperiorMetalBeing,
                         Behaviour{BehaviourKind::Beam, false, 0.0f, 4}, 9, 16, 15, 1, 6, true, 22);
}

Fighter dummy_fighter() {
    Fighter dummy;
    dummy.id = 0;
    dummy.name = FighterName(FighterKind::Dummy);
    dummy.max_health = 1;
    dummy.health = 1;
    dummy.arm = 1;
    dummy.leg = 1;
    dummy.finger = 1;
    dummy.treasure = 0;
    dummy.hovers = false;
    dummy.tile = 35;
    return dummy;
}

std::uint8_t dead_tile(std::uint8_t tile) {
    switch (tile) {
        case 16:
        case 18:
        case 20:
        case 22:
            return static_cast<std::uint8_t>(tile + 1);
        default:
            return tile;
    }
}

void from_template(std::vector<Fighter>& fighters, const FighterTemplate& fighter_template,
                   bool is_player) {
    Fighter fighter;
    fighter.id = fighters.size();
    fighter.name = fighter_template.name;
    fighter.x = fighter_template.x;
    fighter.y = fighter_template.y;
    fighter.max_health = fighter_template.max_health;
    fighter.health = fighter_template.health;
    fighter.arm = fighter_template.arm;
    fighter.leg = fighter_template.leg;
    fighter.finger = fighter_template.finger;
    fighter.treasure = fighter_template.treasure;
    fighter.hovers = fighter_template.hovers;
    if (is_player) fighter.training = Training{};
    fighter.tile = fighter_template.tile;
    fighters.push_back(std::move(fighter));
}

ScreenRect sprite_rect(const Fighter& fighter, std::int32_t camera_x, std::int32_t camera_y) {
    const VisualState& v = fighter.visual;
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
void animate(const Fighter& fighter, float dt, bool on_rope) {
    VisualState& v = fighter.visual;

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

}  // namespace tolvane
