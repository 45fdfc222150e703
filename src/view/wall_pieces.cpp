/*
 * Turns one map cell into the tiles that draw it, and sorts those tiles into layers. cell_pieces
 * first has terrain_pieces build a list from the cell, its neighbours and the depth, then swaps
 * the picture of an open door while the scene still animates it. layer_of reads nothing but the
 * tile number, so the choice of tile also settles the layer. Loose treasure and wall shadows are
 * lookups of their own, outside the piece list.
 */
#include "view/wall_pieces.hpp"

#include <utility>

namespace tolvane::view {
namespace {

using K = world::TileKind;

// Tiles named by what they show.
constexpr std::uint8_t kTileClosedDoorH = 10;
constexpr std::uint8_t kTileOpeningDoorH = 11;
constexpr std::uint8_t kTileOpenDoorH = 12;
constexpr std::uint8_t kTileDoorPost = 13;
constexpr std::uint8_t kTileOpeningPost = 14;
constexpr std::uint8_t kTileOpenPost = 15;
constexpr std::uint8_t kTileCornerShade = 8;
constexpr std::uint8_t kTileRope = 24;
constexpr std::uint8_t kTileLooseTreasure = 26;
constexpr std::uint8_t kTileHoard = 27;
constexpr std::uint8_t kTileLockedDoorH = 28;
constexpr std::uint8_t kTileTop = 1;
constexpr std::uint8_t kTileDeepTop = 30;

// The tiles that change with depth.
struct DepthTiles {
    std::uint8_t floor;
    std::uint8_t face;
    std::uint8_t top;
};

// Both tops are named constants because layer_of knows a top by its tile: a further top tile must
// be added there too, or it lands in Ground.
constexpr DepthTiles depth_tiles(bool deep) {
    return deep ? DepthTiles{29, 31, kTileDeepTop} : DepthTiles{0, 2, kTileTop};
}

// The initialisers here and below are positional and follow Piece's fields: dx, dy, tile,
// with_silhouette, mirror_h, mirror_v.
Piece plain(std::uint8_t tile, std::int32_t dy = 0) { return Piece{0, dy, tile, false, false, false}; }
Piece shaded(std::uint8_t tile, std::int32_t dy) { return Piece{0, dy, tile, true, false, false}; }
Piece corner(bool mirror_h, bool mirror_v) { return Piece{0, 0, kTileCornerShade, false, mirror_h, mirror_v}; }

// The pieces by terrain alone, before any door animation.
PieceList terrain_pieces(const world::Level& level, std::int32_t x, std::int32_t y, const DepthTiles& t) {
    // The suffixes give the neighbour: b is below (y + 1), a above, l left, r right, and b2 two
    // cells below.
    const K k = level.kind_at(x, y);
    const K kb = level.kind_at(x, y + 1);
    const K ka = level.kind_at(x, y - 1);
    const K kl = level.kind_at(x - 1, y);
    const K kr = level.kind_at(x + 1, y);
    const K kb2 = level.kind_at(x, y + 2);
    const bool between_walls = kl == K::Wall && kr == K::Wall;

    PieceList list;
    // The first match wins, so the order of the rules matters. A door with walls left and right is
    // drawn as a horizontal one even if there are walls above and below it as well.
    if (k == K::Door && between_walls) {
        list.add(plain(t.floor));
        list.add(plain(kTileClosedDoorH, -32));
    } else if (k == K::LockedDoor && between_walls) {
        list.add(plain(t.floor));
        list.add(plain(kTileLockedDoorH, -32));
    } else if (k == K::OpenDoor && between_walls) {
        list.add(plain(t.floor));
        list.add(plain(kTileOpenDoorH, -32));
    } else if (k == K::Door && kb != K::Wall) {
        // The lower half of a door in a vertical wall: the upper cell draws it.
    } else if (k == K::Door && ka != K::Wall) {
        list.add(plain(t.top));
    } else if (k == K::Door) {
        // Walls both above and below: this cell draws the whole vertical door. Its four pieces
        // fill PieceList, whose add does not check for room, so one more piece needs a larger
        // array.
        list.add(plain(t.floor));
        list.add(shaded(kTileDoorPost, -52));
        list.add(shaded(kTileDoorPost, 12));
        list.add(plain(t.top, 12));
    } else if (k == K::OpenDoor && kb != K::Wall) {
    } else if (k == K::OpenDoor && ka != K::Wall) {
        list.add(plain(t.top));
    } else if (k == K::OpenDoor) {
        list.add(plain(t.floor));
        list.add(plain(kTileOpenPost));
        list.add(plain(t.top, 12));
    } else if (kb == K::Wall) {
        // This rule comes before those for floor, wall, rope and hoard, so such a cell right above
        // a wall shows the wall's top and nothing else. A wall cell reaches its face rule only
        // when the cell below is not a wall.
        list.add(plain(t.top));
    } else if (k == K::Floor && kb2 == K::Wall && kr != K::Floor) {
        list.add(plain(t.floor));
        // At a side, whatever is not floor makes a corner, a door or a rope included. A floor
        // closed on both sides gets the right corner alone, as that side is tested first.
        list.add(corner(true, true));
    } else if (k == K::Floor && kb2 == K::Wall && kl != K::Floor) {
        list.add(plain(t.floor));
        list.add(corner(false, true));
    } else if (k == K::Floor && ka == K::Wall && kb2 != K::Wall && kr != K::Floor) {
        list.add(plain(t.floor));
        list.add(corner(true, false));
    } else if (k == K::Floor && ka == K::Wall && kb2 != K::Wall && kl != K::Floor) {
        list.add(plain(t.floor));
        list.add(corner(false, false));
    } else if (k == K::Floor) {
        list.add(plain(t.floor));
    } else if (k == K::Wall) {
        list.add(plain(t.face));
    } else if (k == K::Rope) {
        list.add(plain(t.floor));
        list.add(plain(kTileRope));
    } else if (k == K::Hoard) {
        list.add(plain(t.floor));
        list.add(plain(kTileHoard));
    }
    return list;
}

bool door_is_animating(const LevelScene& scene, std::int32_t x, std::int32_t y) {
    // Most of the work is skipped when no door moves; the map test comes before the casts, so the
    // key is made from coordinates on the map.
    if (scene.door_animations.empty() || !world::Level::inside(x, y)) return false;
    const auto key = std::make_pair(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return scene.door_animations.find(key) != scene.door_animations.end();
}

}  // namespace

MapLayer layer_of(const Piece& piece) {
    if (piece.tile == kTileTop || piece.tile == kTileDeepTop) return MapLayer::Tops;
    // Open and opening doors are not listed, so they fall through to Ground and fighters are drawn
    // over them.
    if (piece.tile == kTileClosedDoorH || piece.tile == kTileLockedDoorH) return MapLayer::Doors;
    return MapLayer::Ground;
}

PieceList cell_pieces(const world::Level& level, const LevelScene& scene, std::int32_t x, std::int32_t y, bool deep) {
    PieceList list = terrain_pieces(level, x, y, depth_tiles(deep));
    for (std::size_t p = 0; p < list.count; ++p) {
        Piece& piece = list.pieces[p];
        if (piece.tile != kTileOpenDoorH && piece.tile != kTileOpenPost) continue;
        // The animation belongs to the cell and a list holds at most one open-door piece, so
        // nothing further on could change and the loop can end.
        if (!door_is_animating(scene, x, y)) break;
        // A door swinging open: the horizontal one shows its half-open
        // picture, the post of a vertical one rises with its shadow.
        if (piece.tile == kTileOpenDoorH) {
            piece.tile = kTileOpeningDoorH;
        } else {
            piece.tile = kTileOpeningPost;
            piece.dy = -21;
            piece.with_silhouette = true;
        }
    }
    return list;
}

std::optional<Piece> loose_treasure_piece(const world::Level& level, std::int32_t x, std::int32_t y) {
    // The map test must come first, as it guards the index into loot.
    if (!world::Level::inside(x, y) || level.loot[world::Level::index(x, y)].kind != 1) return std::nullopt;
    return Piece{0, 0, kTileLooseTreasure, true, x % 2 == 0, false};
}

std::optional<std::uint8_t> wall_shadow_tile(const world::Level& level, std::int32_t x, std::int32_t y) {
    const K k = level.kind_at(x, y);
    if (k != K::Wall && k != K::Floor) return std::nullopt;
    const K kl = level.kind_at(x - 1, y);
    const K kb = level.kind_at(x, y + 1);
    const K kb2 = level.kind_at(x, y + 2);
    const K kbl = level.kind_at(x - 1, y + 1);
    if (k == K::Wall) {
        if (kl == K::Wall && kbl == K::Wall) return std::uint8_t{7};
        return std::nullopt;
    }
    // For a floor the cell two below decides first. With a wall on the left and open floor below,
    // the result is 4; if the cell two below is a wall it is 6, or 5 without the wall on the left.
    if (kb2 != K::Wall) {
        if (kl == K::Wall && kb != K::Wall) return std::uint8_t{4};
        return std::nullopt;
    }
    return kl == K::Wall ? std::uint8_t{6} : std::uint8_t{5};
}

}  // namespace tolvane::view
