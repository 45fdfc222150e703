#pragma once
// What the view keeps about one level while it is shown: the cell the fog is
// seen from, the doors still swinging open and the sight lists already
// worked out. The rules never read any of it.
#include <compare>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tolvane::view {

// The view window that a sight list was computed for.
struct SightKey {
    std::int32_t observer_x = 0;
    std::int32_t observer_y = 0;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    friend auto operator<=>(const SightKey&, const SightKey&) = default;
};
using SightCache = std::map<SightKey, std::vector<bool>>;
using DoorAnimations = std::map<std::pair<std::uint32_t, std::uint32_t>, float>;

struct LevelScene {
    SightCache sight_cache;
    DoorAnimations door_animations;
    // The sight follows only the player's live moves, starting from the cell
    // the player enters the level on.
    std::int32_t observer_x = 64;
    std::int32_t observer_y = 63;

    // A door that has just opened shows its opening pictures for a moment.
    void start_door_animation(std::int32_t x, std::int32_t y);
    // Counts the door animations down by dt, removing those that reach 0 or less.
    void age_door_animations(float dt);
};

}  // namespace tolvane::view
