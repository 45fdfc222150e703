/*
 * Turns the level's tile grid into tile pictures, one map layer per call, and decides which cells
 * the observer sees. For each cell in the view window, cell_pieces picks tiles from the cell and
 * its neighbours, and draw_level draws those whose layer_of matches the requested layer. The tops
 * layer also fetches the sight list and paints the fog after its tiles. Sight lists live in the
 * scene's sight_cache, which drawing and cell_shown share, so both work from the same rays for the
 * same observer and window.
 */
#include "presentation/level_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "presentation/fog_painter.hpp"
#include "presentation/render_state.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::int32_t kCell = 64;

// Piece flags.
constexpr std::uint8_t kWithSilhouette = 2;
constexpr std::uint8_t kMirrorH = 4;
constexpr std::uint8_t kMirrorV = 8;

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

// One tile placed relative to a cell.
struct Piece {
    // Pixel offsets from the cell's top-left corner on screen; a negative dy raises the picture
    // into the cell above.
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::uint8_t tile = 0;
    std::uint8_t flags = 0;
};

// A cell never needs more than four pieces; a fixed array keeps the per-cell
// work free of heap traffic.
struct PieceList {
    std::array<Piece, 4> pieces{};
    std::size_t count = 0;
    // There is no bounds check: a closed door in a vertical wall already fills all four slots, so
    // a rule that added a fifth piece would write past the array. Pieces of the same layer are
    // drawn in the order added, which is why the floor goes in first.
    void add(std::uint8_t tile, std::int32_t dy = 0, std::uint8_t flags = 0) {
        pieces[count++] = Piece{0, dy, tile, flags};
    }
};

// The tiles that change with depth.
struct DepthTiles {
    std::uint8_t floor;
    std::uint8_t face;
    std::uint8_t top;
};

constexpr DepthTiles depth_tiles(bool deep) {
    // The values follow the field order floor, face, top, so on the deep level the face is 31 and
    // the top is 30.
    return deep ? DepthTiles{29, 31, 30} : DepthTiles{0, 2, 1};
}

// The layer of a piece follows from its tile alone.
constexpr MapLayer layer_of(std::uint8_t tile) {
    // These are the two top values from depth_tiles. A new top tile has to be listed here as well,
    // or it would fall through to the ground layer and be drawn under the fighters.
    if (tile == 1 || tile == 30) return MapLayer::Tops;
    if (tile == kTileClosedDoorH || tile == kTileLockedDoorH) return MapLayer::Doors;
    return MapLayer::Ground;
}

// Reads the terrain kind without the Tile copy; outside the map is rock.
TileKind kind_at(const Level& level, std::int32_t x, std::int32_t y) {
    if (!Level::inside(x, y)) return TileKind::Rock;
    return level.tiles[Level::index(x, y)].kind;
}

// Open doors, hoards and rock let a ray pass. Since kind_at reports rock outside the map, the
// map's edge does not stop a ray either.
constexpr bool blocks_sight(TileKind kind) {
    return kind == TileKind::Wall || kind == TileKind::Door || kind == TileKind::LockedDoor;
}

// The pieces of one cell: the first rule that matches decides.
PieceList cell_pieces(const Level& level, std::int32_t x, std::int32_t y, const DepthTiles& t) {
    using K = TileKind;
    const K k = kind_at(level, x, y);
    const K kb = kind_at(level, x, y + 1);
    const K ka = kind_at(level, x, y - 1);
    const K kl = kind_at(level, x - 1, y);
    const K kr = kind_at(level, x + 1, y);
    const K kb2 = kind_at(level, x, y + 2);
    // Walls on both sides mean the door sits in a horizontal wall and is drawn from the front; the
    // later door rules look at the cells above and below instead.
    const bool between_walls = kl == K::Wall && kr == K::Wall;

    PieceList list;
    // Door rules stand before the general wall-top rule, because a door with a wall below it would
    // otherwise be drawn as a plain top.
    if (k == K::Door && between_walls) {
        list.add(t.floor);
        list.add(kTileClosedDoorH, -32);
    } else if (k == K::LockedDoor && between_walls) {
        list.add(t.floor);
        list.add(kTileLockedDoorH, -32);
    } else if (k == K::OpenDoor && between_walls) {
        list.add(t.floor);
        list.add(kTileOpenDoorH, -32);
    } else if (k == K::Door && kb != K::Wall) {
        // The lower half of a door in a vertical wall: the upper cell draws it.
    } else if (k == K::Door && ka != K::Wall) {
        list.add(t.top);
    } else if (k == K::Door) {
        // Reached only with walls both above and below. The posts and the floor belong to the
        // ground layer, while the top, shifted down 12 pixels, is drawn later with the tops layer.
        list.add(t.floor);
        list.add(kTileDoorPost, -52, kWithSilhouette);
        list.add(kTileDoorPost, 12, kWithSilhouette);
        list.add(t.top, 12);
    } else if (k == K::OpenDoor && kb != K::Wall) {
    } else if (k == K::OpenDoor && ka != K::Wall) {
        list.add(t.top);
    } else if (k == K::OpenDoor) {
        list.add(t.floor);
        list.add(kTileOpenPost);
        list.add(t.top, 12);
    } else if (kb == K::Wall) {
        // Whatever the cell holds, the wall below covers it with its top. With floor at row 5,
        // wall at row 6 and floor at row 7, row 5 gets the top and row 6 gets the face.
        list.add(t.top);
    } else if (k == K::Floor && kb2 == K::Wall && kr != K::Floor) {
        list.add(t.floor);
        // The right neighbour is tested before the left, so a floor cell closed in on both sides
        // gets this one shade and not two.
        list.add(kTileCornerShade, 0, kMirrorH | kMirrorV);
    } else if (k == K::Floor && kb2 == K::Wall && kl != K::Floor) {
        list.add(t.floor);
        list.add(kTileCornerShade, 0, kMirrorV);
    } else if (k == K::Floor && ka == K::Wall && kb2 != K::Wall && kr != K::Floor) {
        list.add(t.floor);
        list.add(kTileCornerShade, 0, kMirrorH);
    } else if (k == K::Floor && ka == K::Wall && kb2 != K::Wall && kl != K::Floor) {
        list.add(t.floor);
        list.add(kTileCornerShade);
    } else if (k == K::Floor) {
        list.add(t.floor);
    } else if (k == K::Wall) {
        // Only a wall without another wall below it gets here, so in a thick wall just the lowest
        // row shows a face.
        list.add(t.face);
    } else if (k == K::Rope) {
        list.add(t.floor);
        list.add(kTileRope);
    } else if (k == K::Hoard) {
        list.add(t.floor);
        list.add(kTileHoard);
    }
    // The list may be empty, for example for rock with no wall below it; nothing is then drawn for
    // the cell.
    return list;
}

bool door_is_animating(const LevelScene& scene, std::int32_t x, std::int32_t y) {
    // The inside test must precede the casts below, since a negative coordinate would turn into a
    // huge unsigned key. The empty test spares the lookup while no door is moving.
    if (scene.door_animations.empty() || !Level::inside(x, y)) return false;
    const auto key = std::make_pair(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return scene.door_animations.find(key) != scene.door_animations.end();
}

void draw_piece(SDL_Renderer* renderer, const TilePainter& painter, const Piece& piece, std::int32_t sx,
                std::int32_t sy) {
    const bool flip_h = (piece.flags & kMirrorH) != 0;
    const bool flip_v = (piece.flags & kMirrorV) != 0;
    const int x = sx + piece.dx;
    const int y = sy + piece.dy;
    if ((piece.flags & kWithSilhouette) != 0) {
        painter.draw_tile_with_silhouette(renderer, piece.tile, x, y, kCell, kCell, flip_h, flip_v);
    } else {
        painter.draw_tile(renderer, piece.tile, x, y, flip_h, flip_v);
    }
}

// One ray from the centre of the observer cell towards the centre of (x, y),
// in 32-bit floats throughout: the ray advances to just past the next cell
// edge each step and gives up at the first wall or closed door.
bool cell_visible(const Level& level, const LevelScene& scene, std::int32_t x, std::int32_t y, SDL_Renderer* renderer, Camera camera,
                  bool debug) {
    const std::int32_t ox = scene.observer_x;
    const std::int32_t oy = scene.observer_y;
    // Besides being the right answer, this keeps length above zero for the divisions below.
    if (x == ox && y == oy) return true;

    float px = static_cast<float>(ox) + 0.5f;
    float py = static_cast<float>(oy) + 0.5f;
    const float cx = static_cast<float>(x) + 0.5f;
    const float cy = static_cast<float>(y) + 0.5f;
    const float ex = cx - px;
    const float ey = cy - py;
    const float length = std::sqrt(ex * ex + ey * ey);
    const float dx = ex / length;
    const float dy = ey / length;

    // The renderer and camera are used only in debug mode, so callers without debug may pass a
    // null renderer.
    if (debug) {
        const auto shade = [](float v) {
            return static_cast<std::uint8_t>(std::clamp(saturating_cast<std::int32_t>(v), 0, 255));
        };
        // Each direction component lies between -1 and 1, so red and blue run from 204 to 238; a
        // ray straight to the right gets red 238 and blue 221.
        set_draw_colour(renderer, shade(221.0f + 17.0f * dx), 255, shade(221.0f + 17.0f * dy), 136);
    }

    for (std::int32_t j = 0;;) {
        // Still short of the target on at least one axis, and not too far.
        const float sx = std::copysign(1.0f, (cx - px) * dx);
        // The sign is positive while the target is still ahead on that axis and negative once the
        // ray has passed it. On an axis the ray does not move along, the product is plain zero,
        // which counts as positive, so such a ray ends at a blocker, at its target or at the step
        // limit.
        const float sy = std::copysign(1.0f, (cy - py) * dy);
        // Both branches need j <= 199, so a ray takes at most 200 steps and a cell not reached by
        // then counts as unseen.
        const bool go_on = sx == 1.0f ? j <= 199 : (j <= 199 && sy == 1.0f);
        if (!go_on) return false;

        if (debug) {
            draw_or_skip(SDL_RenderDrawPoint(renderer, saturating_cast<std::int32_t>(px * 64.0f) - camera.x,
                                             saturating_cast<std::int32_t>(py * 64.0f) - camera.y));
        }

        const float fx = px - std::trunc(px);
        const float fy = py - std::trunc(py);
        // Distance to the next cell edge in the direction of travel. Exactly on an edge the whole
        // next cell lies ahead, so the distance is 1 rather than 0.
        const float a = fx == 0.0f ? 1.0f : (dx >= 0.0f ? 1.0f - fx : fx);
        const float b = fy == 0.0f ? 1.0f : (dy >= 0.0f ? 1.0f - fy : fy);
        // The nearer edge sets the step, and the extra 0.1 carries the ray over it instead of
        // leaving it on the border. From a centre straight to the right, a and b are 0.5, s is 0.6
        // and px goes from 0.5 to 1.1, inside the next cell. A slanted ray moves less on each axis
        // and may need several steps to leave a cell.
        const float s = std::min(a, b) + 0.1f;
        px = px + dx * s;
        py = py + dy * s;

        const std::int32_t rx = saturating_cast<std::int32_t>(px);
        const std::int32_t ry = saturating_cast<std::int32_t>(py);
        // The blocker test comes before the target test, so a wall or closed door is reported as
        // unseen even when it is the target itself.
        if (blocks_sight(kind_at(level, rx, ry))) return false;
        j = j + 1;
        if (rx == x && ry == y) return true;
    }
}

void outline_blocking_cell(const Level& level, SDL_Renderer* renderer, std::int32_t x, std::int32_t y,
                           const SDL_Rect& square) {
    if (!blocks_sight(kind_at(level, x, y))) return;
    set_draw_colour(renderer, 204, 68, 17, 255);
    draw_or_skip(SDL_RenderDrawRect(renderer, &square));
}

}  // namespace

// The division finds the cell at the left and top edge. Two extra cells are needed in the worst
// case: with camera.x 63 and width 1343 the pixels 63 to 1405 touch columns 0 to 21, and 1343 / 64
// + 2 is exactly 22.
ViewWindow view_window(Camera camera, std::int32_t width, std::int32_t height) {
    return ViewWindow{camera.x / kCell, camera.y / kCell, width / kCell + 2, height / kCell + 2};
}

ViewWindow view_window(SDL_Renderer* renderer, Camera camera) {
    const SDL_Point size = output_size(renderer);
    return view_window(camera, size.x, size.y);
}

const std::vector<bool>& sight_list(const Level& level, LevelScene& scene, ViewWindow window, SDL_Renderer* renderer, Camera camera,
                                    bool debug) {
    // The key holds the observer cell and the window but nothing of the terrain, so an entry is
    // right only while the cells that block sight stay the same. Anything that opens a door or
    // changes the level has to drop the stored lists.
    const SightKey key{scene.observer_x, scene.observer_y, window.x0, window.y0, window.cols, window.rows};
    if (auto found = scene.sight_cache.find(key); found != scene.sight_cache.end()) return found->second;

    // A negative size is taken as zero, which gives an empty list instead of a huge allocation;
    // the loops below then do not run.
    std::vector<bool> sight(static_cast<std::size_t>(std::max(window.cols, 0)) *
                            static_cast<std::size_t>(std::max(window.rows, 0)));
    std::size_t index = 0;
    for (std::int32_t row = 0; row < window.rows; ++row) {
        for (std::int32_t column = 0; column < window.cols; ++column) {
            sight[index++] = cell_visible(level, scene, window.x0 + column, window.y0 + row, renderer, camera, debug);
        }
    }
    // The reference points into the scene's cache and is good only as long as the entry stays
    // there.
    return scene.sight_cache.emplace(key, std::move(sight)).first->second;
}

void draw_level(const Level& level, LevelScene& scene, SDL_Renderer* renderer, const TilePainter& painter, Camera camera,
                MapLayer layer, bool debug, bool darkness, bool deep) {
    const ViewWindow window = view_window(renderer, camera);
    const DepthTiles tiles = depth_tiles(deep);

    // Stays null for the ground and doors layers, and later serves as the test for whether fog is
    // painted.
    const std::vector<bool>* sight = nullptr;
    if (layer == MapLayer::Tops) {
        // The health bars drawn before this layer leave blending on; the rays
        // and the fog need it even when the layer is drawn on its own.
        set_draw_blend(renderer);
        sight = &sight_list(level, scene, window, renderer, camera, debug);
    }

    for (std::int32_t row = 0; row < window.rows; ++row) {
        const std::int32_t y = window.y0 + row;
        for (std::int32_t column = 0; column < window.cols; ++column) {
            const std::int32_t x = window.x0 + column;
            const std::int32_t sx = x * kCell - camera.x;
            const std::int32_t sy = y * kCell - camera.y;

            const PieceList list = cell_pieces(level, x, y, tiles);
            for (std::size_t p = 0; p < list.count; ++p) {
                // A copy, so the swap for a moving door changes this piece only.
                Piece piece = list.pieces[p];
                if (layer_of(piece.tile) != layer) continue;
                // While a door's animation is listed, its open picture is replaced by the
                // half-open one. Both pictures belong to the ground layer, so choosing the layer
                // before the swap gives the same result.
                if ((piece.tile == kTileOpenDoorH || piece.tile == kTileOpenPost) && door_is_animating(scene, x, y)) {
                    if (piece.tile == kTileOpenDoorH) {
                        piece.tile = kTileOpeningDoorH;
                    } else {
                        piece.tile = kTileOpeningPost;
                        piece.dy = -21;
                        piece.flags |= kWithSilhouette;
                    }
                }
                draw_piece(renderer, painter, piece, sx, sy);
            }

            // On the tops layer the outlines wait until after the fog, which would otherwise be
            // painted over them.
            if (debug && sight == nullptr) outline_blocking_cell(level, renderer, x, y, SDL_Rect{sx, sy, kCell, kCell});
        }
    }

    if (sight != nullptr) {
        // No top reaches into a cell drawn before its own, so all the tops
        // first, then all the fog, then the outlines give the pixels of
        // doing the three cell by cell.
        paint_fog(renderer, *sight, window, camera, FogSetting{scene.observer_x, scene.observer_y, darkness, deep});
        if (debug) {
            for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
                for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
                    outline_blocking_cell(level, renderer, x, y,
                                          SDL_Rect{x * kCell - camera.x, y * kCell - camera.y, kCell, kCell});
                }
            }
        }
    }
}

void draw_loose_treasure(const Level& level, SDL_Renderer* renderer, const TilePainter& painter, Camera camera) {
    const ViewWindow window = view_window(renderer, camera);
    for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
        for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
            // The window can reach past the map, so the inside test must come before the loot
            // array is indexed.
            if (!Level::inside(x, y) || level.loot[Level::index(x, y)].kind != 1) continue;
            // Even columns are mirrored, so treasure in neighbouring columns does not look the
            // same.
            painter.draw_tile_with_silhouette(renderer, kTileLooseTreasure, x * kCell - camera.x, y * kCell - camera.y,
                                              kCell, kCell, x % 2 == 0, false);
        }
    }
}

// Chooses at most one shadow tile per wall or floor cell from the walls to its left and below. For
// example, a floor cell with a wall two rows down gets tile 6 if its left neighbour is a wall and
// tile 5 if not.
void draw_wall_shadows(const Level& level, SDL_Renderer* renderer, const TilePainter& painter, Camera camera) {
    using K = TileKind;
    const ViewWindow window = view_window(renderer, camera);
    for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
        for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
            const K k = kind_at(level, x, y);
            if (k != K::Wall && k != K::Floor) continue;
            const K kl = kind_at(level, x - 1, y);
            const K kb = kind_at(level, x, y + 1);
            const K kb2 = kind_at(level, x, y + 2);
            const K kbl = kind_at(level, x - 1, y + 1);
            // Stays -1 when no rule matches, and the cell then gets no shadow.
            int tile = -1;
            if (k == K::Wall) {
                if (kl == K::Wall && kbl == K::Wall) tile = 7;
            } else if (kb2 != K::Wall) {
                if (kl == K::Wall && kb != K::Wall) tile = 4;
            } else {
                tile = kl == K::Wall ? 6 : 5;
            }
            if (tile >= 0) {
                painter.draw_tile(renderer, static_cast<std::uint8_t>(tile), x * kCell - camera.x,
                                  y * kCell - camera.y, false, false);
            }
        }
    }
}

// Combines the tests from cheap to costly: inside the window, seen according to the sight list,
// then not blacked out by the fog. The caller has to pass the window used for drawing, because it
// is part of the cache key and sets the row and column counted here.
bool cell_shown(const Level& level, LevelScene& scene, ViewWindow window, std::int32_t x, std::int32_t y, bool darkness, bool deep) {
    const std::int32_t column = x - window.x0;
    const std::int32_t row = y - window.y0;
    if (column < 0 || column >= window.cols || row < 0 || row >= window.rows) return false;
    // Without debug drawing the camera is not looked at; a miss is stored as
    // the drawing would store it.
    const std::vector<bool>& sight = sight_list(level, scene, window, nullptr, Camera{}, false);
    if (!fog_cell_seen(sight, window, column, row)) return false;
    const FogSetting setting{scene.observer_x, scene.observer_y, darkness, deep};
    // An alpha of 255 is a fully opaque fill, so a cell within sight but covered completely by
    // darkness does not count as shown.
    return fog_fill(setting, x, y, true).a < 255;
}

}  // namespace tolvane::presentation
