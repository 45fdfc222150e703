#pragma once
// What each fighter shows on screen this frame, worked out from the fighter
// and its animation state: the tile of its sprite (alive or fallen), where it
// stands, whether it is mirrored, the selection mark, its markers and beams
// faded by their lifetime, and the health pips above it. Corpses and the
// living are drawn in separate passes so that no corpse covers a living fighter.
#include <cstdint>
#include <optional>

#include "view/camera.hpp"
#include "view/fighter_animation.hpp"
#include "world/fighter.hpp"

namespace tolvane::view {

// Fighters without a picture (the dummy) carry this tile; they show no
// sprite, mark or debug square, only their effects and pips.
inline constexpr std::uint8_t kTileNoPicture = 35;
// The mark under the selected fighter's cell.
inline constexpr std::uint8_t kTileSelectionMark = 9;

struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The sprite's box on screen: the cell plus the pose's offset minus the
// camera, one cell wide and tall plus the pose's stretch. Wraps rather than
// overflows for fighters far off the map.
ScreenRect sprite_rect(const world::Fighter& fighter, const VisualState& visual, std::int32_t camera_x,
                       std::int32_t camera_y);

enum class FighterPass { Dead, Alive };

struct FighterSprite {
    ScreenRect cell;            // the fighter's cell square: selection mark and debug outline
    ScreenRect rect;            // the sprite itself
    std::uint8_t tile = 0;      // the living tile, or the fallen one
    bool dead = false;          // health 0 or less
    bool mirrored = false;      // facing left
    bool with_silhouette = false;  // the living stand out by their soft shadow
    bool marked = false;        // selected: the mark goes under it
    friend bool operator==(const FighterSprite&, const FighterSprite&) = default;
};

// The sprite the fighter shows in this pass, or nothing: the fighter belongs
// to the other pass (dead ones to Dead, the others to Alive), or has no picture.
std::optional<FighterSprite> fighter_sprite(const world::Fighter& fighter, const VisualState& visual, Camera camera,
                                            FighterPass pass, bool selected);

// One marker or beam segment as drawn: its top-left corner, its opacity from
// the remaining lifetime, and how it is drawn (upright with a shadow, or
// turned by its angle about its centre).
struct EffectShot {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint8_t alpha = 0;
    std::uint8_t tile = 0;
    bool with_shadow = false;
    double angle = 0.0;
    friend bool operator==(const EffectShot&, const EffectShot&) = default;
};

EffectShot effect_shot(const world::Fighter& fighter, const VisualState& visual, const Effect& effect, Camera camera);

// How much health a pip stands for: a spent point, or a lit one coloured by
// how much of the whole is left (a third or less, two thirds or less, more).
enum class HealthBand : std::uint8_t { Spent, Low, Middle, High };

struct HealthPip {
    ScreenRect fill;     // 8 px tall
    ScreenRect outline;  // one pixel around the fill
    HealthBand band = HealthBand::Spent;
    friend bool operator==(const HealthPip&, const HealthPip&) = default;
};

// One pip per point of maximum health in a row above the fighter, centred on
// its cell; a fighter with a maximum of 0 or less shows none. Worked out pip
// by pip, so a frame needs no list.
class HealthPips {
public:
    HealthPips(const world::Fighter& fighter, const VisualState& visual, Camera camera);
    std::int32_t count() const { return count_; }
    HealthPip operator[](std::int32_t i) const;

private:
    std::int32_t count_ = 0;
    std::int32_t health_ = 0;
    std::int32_t left_ = 0;  // the first pip's left edge
    std::int32_t step_ = 0;
    std::int32_t width_ = 0;
    std::int32_t top_ = 0;
};

}  // namespace tolvane::view
