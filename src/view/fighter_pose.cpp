/*
 * Works out where and how a fighter, its effects and its health pips appear on screen, without
 * drawing anything. The functions share one formula: the fighter's cell times the cell size, plus
 * the pose's offset, minus the camera. Sprites and pips therefore slide together while a step is
 * animated. The pips do their shared arithmetic once in the constructor, and each index then only
 * shifts and colours one pip.
 */
#include "view/fighter_pose.hpp"

#include <algorithm>

#include "view/cell_geometry.hpp"
#include "world/numeric.hpp"

namespace tolvane::view {
namespace {

using world::wrapping_add;
using world::wrapping_mul;
using world::wrapping_sub;

}  // namespace

ScreenRect sprite_rect(const world::Fighter& fighter, const VisualState& v, std::int32_t camera_x,
                       std::int32_t camera_y) {
    return ScreenRect{
        wrapping_sub(wrapping_add(wrapping_mul(fighter.x, kCellPixels), v.offset_x), camera_x),
        wrapping_sub(wrapping_add(wrapping_mul(fighter.y, kCellPixels), v.offset_y), camera_y),
        wrapping_add(kCellPixels, v.stretch_w),
        wrapping_add(kCellPixels, v.stretch_h),
    };
}

std::optional<FighterSprite> fighter_sprite(const world::Fighter& fighter, const VisualState& visual, Camera camera,
                                            FighterPass pass, bool selected) {
    if (fighter.tile == kTileNoPicture) return std::nullopt;
    const bool dead = fighter.health <= 0;
    // True when the fighter's state and the pass disagree, so a fighter with a picture comes back
    // from exactly one of the two passes and is not drawn twice.
    if (dead != (pass == FighterPass::Dead)) return std::nullopt;
    FighterSprite sprite;
    // The pose's offset is left out here on purpose: the cell square stays on the map grid while
    // the sprite moves or stretches over it.
    sprite.cell = ScreenRect{fighter.x * kCellPixels - camera.x, fighter.y * kCellPixels - camera.y, kCellPixels,
                             kCellPixels};
    sprite.rect = sprite_rect(fighter, visual, camera.x, camera.y);
    sprite.tile = dead ? world::dead_tile(fighter.tile) : fighter.tile;
    sprite.dead = dead;
    sprite.mirrored = visual.facing_left;
    sprite.with_silhouette = !dead;
    sprite.marked = selected;
    return sprite;
}

EffectShot effect_shot(const world::Fighter& fighter, const VisualState& visual, const Effect& effect, Camera camera) {
    EffectShot shot;
    shot.left = fighter.x * kCellPixels + effect.offset_x + visual.offset_x - camera.x;
    shot.top = fighter.y * kCellPixels + effect.offset_y + visual.offset_y - camera.y;
    // Clamping comes before the narrowing to eight bits. A remaining value above 1 stays fully
    // opaque and one below 0 stays invisible, where a bare cast could wrap round to some other
    // opacity.
    shot.alpha = static_cast<std::uint8_t>(
        std::clamp(world::saturating_cast<std::int32_t>(effect.remaining * 255.0f), 0, 255));
    shot.tile = effect.tile;
    shot.with_shadow = effect.with_shadow;
    shot.angle = effect.angle;
    return shot;
}

HealthPips::HealthPips(const world::Fighter& fighter, const VisualState& visual, Camera camera) {
    const std::int32_t n = fighter.max_health;
    // No fighter is made with a maximum of 0 or less; a corrupt one would
    // divide by zero below, so it simply shows no pips.
    if (n <= 0) return;
    // The gap between pips is 4 - q, so it shrinks from 4 pixels to 1 as the maximum grows. With n
    // = 10, q is 3, the step is 74 / 10 = 7 and the width 6. With n = 3, q is 1, the step 17 and
    // the width 14. The step never falls below 3, which keeps even very long rows at least 2
    // pixels wide per pip.
    const std::int32_t q = std::min(n / 3, 3);
    count_ = n;
    health_ = fighter.health;
    step_ = (3 * n + 44) / n;
    width_ = step_ + q - 4;
    // Integer division can leave part of the cell over, or make the row wider than the cell; half
    // the difference goes on the left, and it is negative when the row overhangs.
    const std::int32_t centring = (kCellPixels - n * step_) / 2;
    left_ = fighter.x * kCellPixels + visual.offset_x - camera.x + (4 - q) / 2 + centring;
    top_ = fighter.y * kCellPixels + visual.offset_y - 10 - camera.y;
}

HealthPip HealthPips::operator[](std::int32_t i) const {
    const std::int32_t n = count_;
    const std::int32_t h = health_;
    HealthPip pip;
    const std::int32_t left = left_ + i * step_;
    pip.fill = ScreenRect{left, top_, width_, 8};
    pip.outline = ScreenRect{left - 1, top_ - 1, width_ + 2, 10};
    // Spent is tested first, so the band below applies to lit pips only and is the same for all of
    // them. With 4 of 10 health, the cuts are 3 and 6: pips 0 to 3 are Middle and 4 to 9 Spent. At
    // 0 health or less every pip is Spent.
    if (i >= h) {
        pip.band = HealthBand::Spent;
    } else if (h <= n / 3) {
        pip.band = HealthBand::Low;
    } else if (h <= 2 * n / 3) {
        pip.band = HealthBand::Middle;
    } else {
        pip.band = HealthBand::High;
    }
    return pip;
}

}  // namespace tolvane::view
