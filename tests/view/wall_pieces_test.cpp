/*
 * Checks which tile pieces a map cell is drawn from, which layer a piece belongs to, and where
 * loose treasure and wall shadows appear. The main test is a table: each case starts from the same
 * three carved rooms, changes a tile or a door animation if it needs to, and compares the whole
 * ordered piece list of one cell. The other tests hold single functions against short tables or
 * hand-placed loot. Expected values are bare tile numbers and pixel offsets, so renumbering tiles
 * or reordering the rules has to be matched here.
 */
#include "view/wall_pieces.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/level_fixture.hpp"

namespace tolvane::view {
namespace wall_pieces_test {

using testing::carve;
using testing::set_kind;
using world::TileKind;

// Room A (x 8..12, y 7..9) sits on room B (y 11..13) with a door at (10, 10) in
// the horizontal wall between them; room C (x 14..16, y 7..9) lies right of A
// with a door at (13, 8) in the vertical wall.
testing::ShownLevel rooms_with_doors() {
    testing::ShownLevel level;
    // The arguments are left, top, width and height of the floor: 8, 7, 5, 3 gives x 8..12 and y
    // 7..9. The rooms are spaced one cell apart, so row 10 and column 13 are walls shared by two
    // rooms, which is where the doors can go.
    carve(level, 8, 7, 5, 3);
    carve(level, 8, 11, 5, 3);
    carve(level, 14, 7, 3, 3);
    set_kind(level, 10, 10, TileKind::Door);
    set_kind(level, 13, 8, TileKind::Door);
    return level;
}

// The three helpers fill Piece in its member order: dx, dy, tile, the silhouette flag, then the
// horizontal and vertical mirror flags. A plain number in a case is therefore the tile, and the
// second argument moves the piece up when negative.
Piece at(std::uint8_t tile, std::int32_t dy = 0) { return Piece{0, dy, tile, false, false, false}; }
Piece shaded(std::uint8_t tile, std::int32_t dy) { return Piece{0, dy, tile, true, false, false}; }
Piece mirrored(std::uint8_t tile, bool h, bool v) { return Piece{0, 0, tile, false, h, v}; }

// The level is passed twice because a ShownLevel serves both as the tiles and as the scene with
// its door animations. Copying the list into a vector lets it be compared with the expected one,
// order included.
std::vector<Piece> pieces_of(const testing::ShownLevel& level, std::int32_t x, std::int32_t y, bool deep) {
    const PieceList list = cell_pieces(level, level, x, y, deep);
    return {list.begin(), list.end()};
}

struct PieceCase {
    const char* name;
    // Changes a freshly carved level before the cell is read; it builds on rooms_with_doors and
    // has to keep the coordinates used there.
    void (*tweak)(testing::ShownLevel&);
    bool deep;
    std::int32_t x, y;
    // The pieces in the order they are returned; an empty list means the cell draws nothing
    // itself.
    std::vector<Piece> expected;
};

void no_change(testing::ShownLevel&) {}
void lock_horizontal_door(testing::ShownLevel& level) { set_kind(level, 10, 10, TileKind::LockedDoor); }
void open_horizontal_door(testing::ShownLevel& level) { set_kind(level, 10, 10, TileKind::OpenDoor); }
void opening_horizontal_door(testing::ShownLevel& level) {
    open_horizontal_door(level);
    level.door_animations[{10u, 10u}] = 0.05f;
}
void open_vertical_door(testing::ShownLevel& level) { set_kind(level, 13, 8, TileKind::OpenDoor); }
void opening_vertical_door(testing::ShownLevel& level) {
    open_vertical_door(level);
    level.door_animations[{13u, 8u}] = 0.05f;
}
// The entry is set while the tile is still a closed door, and the case expects the same pieces as
// without it: the tile kind is decided before the animation is looked at.
void animate_closed_door(testing::ShownLevel& level) { level.door_animations[{10u, 10u}] = 0.05f; }
void open_floor_below_vertical_door(testing::ShownLevel& level) { set_kind(level, 13, 9, TileKind::Floor); }
// Moves the door one cell down, so that the cell above it is floor where the usual layout has
// wall.
void door_under_open_floor(testing::ShownLevel& level) {
    set_kind(level, 13, 8, TileKind::Floor);
    set_kind(level, 13, 9, TileKind::Door);
}
void place_rope(testing::ShownLevel& level) { set_kind(level, 11, 8, TileKind::Rope); }
void place_hoard(testing::ShownLevel& level) { set_kind(level, 11, 8, TileKind::Hoard); }

TEST(WallPieces, EachCellTakesThePiecesOfTheFirstRuleThatMatches) {
    // Deep cases reuse the same cells with tiles 29, 30 and 31 in place of 0, 1 and 2, while the
    // door posts stay tile 13. For the corner shades, "two below" is counted from the cell: (8,
    // 12) looks at (8, 14), the wall under room B, but (8, 11) looks at (8, 13), which is still
    // floor.
    const PieceCase cases[] = {
        {"closed door between walls: floor and the door raised 32 px", no_change, false, 10, 10, {at(0), at(10, -32)}},
        {"a closed door does not animate", animate_closed_door, false, 10, 10, {at(0), at(10, -32)}},
        {"locked door between walls", lock_horizontal_door, false, 10, 10, {at(0), at(28, -32)}},
        {"open door between walls", open_horizontal_door, false, 10, 10, {at(0), at(12, -32)}},
        {"opening door between walls", opening_horizontal_door, false, 10, 10, {at(0), at(11, -32)}},
        {"floor above a wall: the top only", no_change, false, 9, 9, {at(1)}},
        {"wall face", no_change, false, 9, 10, {at(2)}},
        {"door in a vertical wall: two shaded posts and a top", no_change, false, 13, 8,
         {at(0), shaded(13, -52), shaded(13, 12), at(1, 12)}},
        {"wall above a door in a vertical wall: its face", no_change, false, 13, 7, {at(2)}},
        {"wall below a door in a vertical wall: its top", no_change, false, 13, 9, {at(1)}},
        {"door over open floor: the cell above draws it", open_floor_below_vertical_door, false, 13, 8, {}},
        {"door under open floor: a top", door_under_open_floor, false, 13, 9, {at(1)}},
        {"open door in a vertical wall", open_vertical_door, false, 13, 8, {at(0), at(15), at(1, 12)}},
        {"opening door in a vertical wall: the post rises 21 px with its shadow", opening_vertical_door, false, 13, 8,
         {at(0), shaded(14, -21), at(1, 12)}},
        {"corner shade, wall left and two below", no_change, false, 8, 12, {at(0), mirrored(8, false, true)}},
        {"corner shade, wall right and two below", no_change, false, 12, 12, {at(0), mirrored(8, true, true)}},
        {"corner shade, wall left and above", no_change, false, 8, 11, {at(0), mirrored(8, false, false)}},
        {"corner shade, wall right and above", no_change, false, 12, 11, {at(0), mirrored(8, true, false)}},
        {"floor under a doorway: no shade", no_change, false, 10, 11, {at(0)}},
        {"floor in the open", no_change, false, 10, 8, {at(0)}},
        {"rope", place_rope, false, 11, 8, {at(0), at(24)}},
        {"hoard", place_hoard, false, 11, 8, {at(0), at(27)}},
        {"rock", no_change, false, 30, 30, {}},
        {"off the map", no_change, false, -5, 2, {}},
        {"deep floor", no_change, true, 10, 12, {at(29)}},
        {"deep wall top", no_change, true, 9, 9, {at(30)}},
        {"deep wall face", no_change, true, 9, 10, {at(31)}},
        {"deep door in a vertical wall", no_change, true, 13, 8, {at(29), shaded(13, -52), shaded(13, 12), at(30, 12)}},
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Carved anew for each case, so no tweak carries over into the next.
        testing::ShownLevel level = rooms_with_doors();
        c.tweak(level);
        EXPECT_EQ(pieces_of(level, c.x, c.y, c.deep), c.expected);
    }
}

TEST(WallPieces, TopsAndRaisedDoorsHaveLayersOfTheirOwn) {
    struct Case {
        std::uint8_t tile;
        MapLayer layer;
    };
    const Case cases[] = {
        {1, MapLayer::Tops},    {30, MapLayer::Tops},    {10, MapLayer::Doors},  {28, MapLayer::Doors},
        {0, MapLayer::Ground},  {2, MapLayer::Ground},   {11, MapLayer::Ground}, {12, MapLayer::Ground},
        {13, MapLayer::Ground}, {14, MapLayer::Ground},  {29, MapLayer::Ground}, {31, MapLayer::Ground},
    };
    // Every tile gets the same offset of 12, so the differing layers can only come from the tile
    // number. The cast prints the tile as a number instead of a character.
    for (const Case& c : cases) EXPECT_EQ(layer_of(at(c.tile, 12)), c.layer) << int(c.tile);
}

TEST(WallPieces, LooseTreasureIsMirroredOnEvenColumns) {
    testing::ShownLevel level;
    carve(level, 2, 5, 19, 3);
    level.loot[world::Level::index(12, 5)] = world::Loot{1, 3};
    level.loot[world::Level::index(15, 5)] = world::Loot{1, 3};
    // Column 12 is even and mirrored, column 15 is odd and not; the empty cell at 13 and the
    // column left of the map give no piece.
    EXPECT_EQ(loose_treasure_piece(level, 12, 5), (Piece{0, 0, 26, true, true, false}));
    EXPECT_EQ(loose_treasure_piece(level, 15, 5), (Piece{0, 0, 26, true, false, false}));
    EXPECT_EQ(loose_treasure_piece(level, 13, 5), std::nullopt);
    EXPECT_EQ(loose_treasure_piece(level, -1, 5), std::nullopt);
}

TEST(WallShadows, FallOnFloorsRightOfAndAboveWalls) {
    // One long room, interior x 2..20, y 5..7.
    testing::ShownLevel level;
    carve(level, 2, 5, 19, 3);
    struct Case {
        std::int32_t x, y;
        std::optional<std::uint8_t> tile;
    };
    // Row 5 looks two cells down to row 7, still floor, while row 6 looks to row 8, the wall under
    // the room. That is why (2, 5) and (2, 6) differ although both have the wall on their left.
    const Case cases[] = {
        {2, 5, 4},              // wall on the left, nothing two below
        {2, 6, 6},              // wall on the left and two below
        {9, 6, 5},              // the wall two below only
        {2, 4, 7},              // the ring's corner: wall left and below left
        {9, 5, std::nullopt},   // open floor
        {2, 7, std::nullopt},   // the wall is right below: its own face covers it
        {9, 4, std::nullopt},   // a wall with floor below on its left
        {0, 0, std::nullopt},   // rock
        {-1, 3, std::nullopt},  // off the map
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wall_shadow_tile(level, c.x, c.y), c.tile) << "(" << c.x << ", " << c.y << ")";
    }
}

}  // namespace wall_pieces_test
}  // namespace tolvane::view
