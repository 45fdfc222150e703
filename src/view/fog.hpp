#pragma once
// The fog over the map: what the observer cannot see, and on the dark levels
// the dimming of what it can see with distance. Each view cell gets one fog
// value, its tone and opacity; the colours of the tones belong to painting.
#include <cstdint>
#include <vector>

#include "view/level_scene.hpp"
#include "view/view_window.hpp"
#include "world/level.hpp"

namespace tolvane::view {

// Darkness is on below the first level; the bottom level (index 3) is deep,
// with its shorter sight radius and its planks.
constexpr bool level_is_dark(std::uint64_t level_index) { return level_index != 0; }
constexpr bool level_is_deep(std::uint64_t level_index) { return level_index >= 3; }

// Where the fog is measured from and how it looks on this level: darkness is
// on below the first level, and `deep` shortens the sight radius.
struct FogSetting {
    std::int32_t observer_x = 0;
    std::int32_t observer_y = 0;
    bool darkness = false;
    bool deep = false;
};

// Clear: nothing covers the cell. Grey: an unseen cell of the lit first level.
// Dark: the darkness of the lower levels, over seen and unseen cells alike.
enum class FogTone : std::uint8_t { Clear, Grey, Dark };

// The fog of one cell: its tone and its opacity (0 leaves the cell as drawn,
// 255 covers it).
struct FogValue {
    FogTone tone = FogTone::Clear;
    std::uint8_t alpha = 0;
    friend bool operator==(const FogValue&, const FogValue&) = default;
};

// A cell is seen when a visible cell lies in the block from its own row down
// to two rows below, one column to each side: this lets the faces and tops of
// walls light up although their own rays stop on them.
bool fog_cell_seen(const std::vector<bool>& sight, const ViewWindow& window, std::int32_t column, std::int32_t row);

// The fog of map cell (x, y), seen or not. On a dark level a seen cell darkens
// by 255 * min(1, distance / radius)^2, radius 7 (5.5 when deep).
FogValue fog_value(const FogSetting& setting, std::int32_t x, std::int32_t y, bool seen);

// Whether the map drawing shows the cell uncovered in this window: a view cell
// that the fog leaves seen and, on a dark level, nearer than the radius at
// which seen cells turn fully dark. What the player can point at. Works out
// and stores the sight list on a miss, as the drawing would.
bool cell_shown(const world::Level& level, LevelScene& scene, ViewWindow window, std::int32_t x, std::int32_t y,
                bool darkness, bool deep);

}  // namespace tolvane::view
