#pragma once
// The tiles of each map cell in the three-quarter view: walls are two cells
// tall on screen (a wall cell shows its face, the cell above it the wall's
// top), so one map cell can contribute pictures to three layers. Fighters are
// drawn between the layers, and the fog of what the player cannot see goes
// over all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "view/level_scene.hpp"
#include "world/level.hpp"

namespace tolvane::view {

// Ground holds floors and wall faces, Doors the raised closed doors of
// horizontal walls (drawn over fighters), Tops the wall tops (drawn over
// everything but the fog).
enum class MapLayer : int { Ground = 0, Doors = 1, Tops = 2 };

// One tile placed relative to the top-left corner of a cell's square.
struct Piece {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint8_t tile = 0;
    bool with_silhouette = false;  // drawn with the soft shadow behind it
    bool mirror_h = false;
    bool mirror_v = false;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// A cell never needs more than four pieces; a fixed array keeps the per-cell
// work free of heap traffic.
struct PieceList {
    std::array<Piece, 4> pieces{};
    std::size_t count = 0;
    void add(const Piece& piece) { pieces[count++] = piece; }
    const Piece* begin() const { return pieces.data(); }
    const Piece* end() const { return pieces.data() + count; }
};

// The layer of a piece follows from its tile alone.
MapLayer layer_of(const Piece& piece);

// The pieces of cell (x, y), in drawing order: the first rule that matches
// the cell and its neighbours decides. A door that the scene shows opening
// gets its opening pictures. `deep` selects the plank tiles of the bottom level.
PieceList cell_pieces(const world::Level& level, const LevelScene& scene, std::int32_t x, std::int32_t y, bool deep);

// The treasure lying on cell (x, y), if any: mirrored on even columns.
std::optional<Piece> loose_treasure_piece(const world::Level& level, std::int32_t x, std::int32_t y);

// The soft wall shadow of the first level on cell (x, y), if any.
std::optional<std::uint8_t> wall_shadow_tile(const world::Level& level, std::int32_t x, std::int32_t y);

}  // namespace tolvane::view
