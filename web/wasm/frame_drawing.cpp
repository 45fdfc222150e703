/*
 * Turns a dungeon, its fighters' visual states and a camera into a flat list of DrawOp records,
 * and moves the camera that frames them. draw_world_ops appends from back to front, so the order
 * of the list decides what covers what when it is painted in sequence. The helpers turn pieces,
 * fog values and health bands into ops or colours, and map cells become screen pixels by
 * multiplying by the cell size and subtracting the camera. steer_camera carries its target and
 * position from one call to the next in CameraState.
 */
#include "frame_drawing.hpp"

#include "view/cell_geometry.hpp"
#include "view/fighter_pose.hpp"
#include "view/fog.hpp"
#include "view/log_lines.hpp"
#include "view/sight.hpp"
#include "view/wall_pieces.hpp"

namespace tolvane::web {
namespace {

using view::Camera;
using view::MapLayer;
using view::ViewWindow;

// Visual states are matched to fighters by list position. A fighter beyond the end of visuals gets
// a default state, which is static so that the returned reference stays valid after the call.
const view::VisualState& pose(const std::vector<view::VisualState>& visuals, std::size_t slot) {
    static const view::VisualState at_rest;
    return slot < visuals.size() ? visuals[slot] : at_rest;
}

DrawOp tile_op(std::uint8_t tile, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool mirror_h,
               bool mirror_v, bool silhouette, std::uint8_t alpha = 255) {
    DrawOp op;
    op.kind = static_cast<std::int32_t>(DrawKind::Tile);
    op.tile_or_colour = tile;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    op.flags = (mirror_h ? kMirrorH : 0) | (mirror_v ? kMirrorV : 0) | (silhouette ? kWithSilhouette : 0);
    op.alpha = alpha;
    return op;
}

// Rectangles carry their opacity in the low byte of the colour, unlike tiles, which use op.alpha;
// that field keeps its default here.
DrawOp rect_op(DrawKind kind, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t colour) {
    DrawOp op;
    op.kind = static_cast<std::int32_t>(kind);
    op.tile_or_colour = colour;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    return op;
}

void piece_op(const view::Piece& piece, std::int32_t sx, std::int32_t sy, std::vector<DrawOp>& out) {
    out.push_back(tile_op(piece.tile, sx + piece.dx, sy + piece.dy, view::kCellPixels, view::kCellPixels,
                          piece.mirror_h, piece.mirror_v, piece.with_silhouette));
}

// Emits only the pieces of one layer, so a single cell's pieces can be split around the fighters:
// draw_world_ops calls this once each for ground, doors and tops.
void level_ops(const world::Level& level, const view::LevelScene& scene, const ViewWindow& window, Camera camera,
               MapLayer layer, bool deep, std::vector<DrawOp>& out) {
    for (std::int32_t row = 0; row < window.rows; ++row) {
        const std::int32_t y = window.y0 + row;
        for (std::int32_t column = 0; column < window.cols; ++column) {
            const std::int32_t x = window.x0 + column;
            for (const view::Piece& piece : view::cell_pieces(level, scene, x, y, deep)) {
                if (view::layer_of(piece) == layer)
                    piece_op(piece, x * view::kCellPixels - camera.x, y * view::kCellPixels - camera.y, out);
            }
        }
    }
}

// The tones' colours, as the desktop's fog painter has them.
std::int32_t fog_colour(const view::FogValue& value) {
    // Clear gives 0, whose alpha byte is zero, and fog_ops draws nothing for such a run.
    switch (value.tone) {
        case view::FogTone::Clear: return 0;
        case view::FogTone::Grey: return packed_colour(68, 68, 68, value.alpha);
        case view::FogTone::Dark: return packed_colour(26, 26, 34, value.alpha);
    }
    return 0;
}

// Row by row, one rectangle per run of neighbouring cells with the same fill.
void fog_ops(const std::vector<bool>& sight, const ViewWindow& window, Camera camera, const view::FogSetting& setting,
             std::vector<DrawOp>& out) {
    for (std::int32_t row = 0; row < window.rows; ++row) {
        const std::int32_t y = window.y0 + row;
        std::int32_t run_start = 0;
        std::int32_t run_colour = 0;
        const auto close_run = [&](std::int32_t end) {
            // The low byte is the alpha, so a fully transparent run adds no op.
            if ((run_colour & 0xff) == 0) return;
            out.push_back(rect_op(DrawKind::Fill, (window.x0 + run_start) * view::kCellPixels - camera.x,
                                  y * view::kCellPixels - camera.y, (end - run_start) * view::kCellPixels,
                                  view::kCellPixels, run_colour));
        };
        // With fills 0, 0, G, G, 0, the change at column 2 closes an invisible run, the change at
        // column 4 emits one rectangle two cells wide starting at column 2, and the last run is
        // closed after the loop.
        for (std::int32_t column = 0; column < window.cols; ++column) {
            const std::int32_t colour = fog_colour(
                view::fog_value(setting, window.x0 + column, y, view::fog_cell_seen(sight, window, column, row)));
            if (column > 0 && colour == run_colour) continue;
            if (column > 0) close_run(column);
            run_start = column;
            run_colour = colour;
        }
        // No colour change follows the last column, so the final run has to be closed here.
        close_run(window.cols);
    }
}

std::int32_t pip_colour(view::HealthBand band) {
    switch (band) {
        case view::HealthBand::Spent: return packed_colour(170, 170, 170, 170);
        case view::HealthBand::Low: return packed_colour(204, 51, 34, 255);
        case view::HealthBand::Middle: return packed_colour(238, 170, 34, 255);
        case view::HealthBand::High: return packed_colour(102, 204, 51, 255);
    }
    return 0;
}

}  // namespace

std::int32_t packed_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Red lands in the top byte and alpha in the lowest: (51, 51, 51, 68) gives 0x33333344.
    // Widening to unsigned first keeps the shift of red out of the sign bit of an int. A red of
    // 128 or more makes the result negative, so readers must treat it as a bit pattern, not a
    // number.
    return static_cast<std::int32_t>((std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) |
                                     std::uint32_t{a});
}

// Ops are appended to out without clearing it, so what the caller already put there stays in front
// of them in the list.
void draw_world_ops(const world::Dungeon& dungeon, view::LevelScene& scene,
                    const std::vector<view::VisualState>& visuals, Camera camera, std::int32_t width,
                    std::int32_t height, std::optional<std::uint64_t> selected, std::vector<DrawOp>& out) {
    const world::Level& level = dungeon.current_level();
    const bool deep = view::level_is_deep(dungeon.level_index);
    const bool darkness = view::level_is_dark(dungeon.level_index);
    const ViewWindow window = view::view_window(camera, width, height);
    const auto& fighters = dungeon.fighters;

    level_ops(level, scene, window, camera, MapLayer::Ground, deep, out);
    for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
        for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
            if (const auto piece = view::loose_treasure_piece(level, x, y))
                piece_op(*piece, x * view::kCellPixels - camera.x, y * view::kCellPixels - camera.y, out);
        }
    }
    // Wall shadows are added on the first level only, over the ground and loose treasure but
    // beneath the fighters.
    if (dungeon.level_index == 0) {
        for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
            for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
                if (const auto tile = view::wall_shadow_tile(level, x, y))
                    out.push_back(tile_op(*tile, x * view::kCellPixels - camera.x, y * view::kCellPixels - camera.y,
                                          view::kCellPixels, view::kCellPixels, false, false, false));
            }
        }
    }
    // Two passes over the same list put the dead before the living, so a fighter standing on a
    // corpse covers it whatever their order in the list.
    for (const view::FighterPass pass : {view::FighterPass::Dead, view::FighterPass::Alive}) {
        for (std::size_t i = 0; i < fighters.size(); ++i) {
            // An empty selection compares unequal to every id, so no fighter is then marked.
            const auto sprite = view::fighter_sprite(fighters[i], pose(visuals, i), camera, pass,
                                                     selected == fighters[i].id);
            if (!sprite) continue;
            // The mark goes in before the sprite, so the fighter is painted over it.
            if (sprite->marked)
                out.push_back(tile_op(view::kTileSelectionMark, sprite->cell.x, sprite->cell.y, view::kCellPixels,
                                      view::kCellPixels, false, false, false));
            out.push_back(tile_op(sprite->tile, sprite->rect.x, sprite->rect.y, sprite->rect.w, sprite->rect.h,
                                  sprite->mirrored, false, sprite->with_silhouette));
        }
    }
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        const view::VisualState& visual = pose(visuals, i);
        // Effects wait until all sprites are in, so one fighter's effect is not hidden by another
        // fighter's sprite.
        for (const view::Effect& effect : visual.effects) {
            const view::EffectShot shot = view::effect_shot(fighters[i], visual, effect, camera);
            if (shot.with_shadow) {
                out.push_back(tile_op(shot.tile, shot.left, shot.top, view::kCellPixels, view::kCellPixels, false,
                                      false, true, shot.alpha));
            } else {
                // Effects without a shadow start as a plain tile op and are then changed to the
                // rotated kind, the only one given an angle here.
                DrawOp op = tile_op(shot.tile, shot.left, shot.top, view::kCellPixels, view::kCellPixels, false,
                                    false, false, shot.alpha);
                op.kind = static_cast<std::int32_t>(DrawKind::RotatedTile);
                // The angle travels as whole thousandths, with the rest cut off: 1.5708 becomes
                // 1570.
                op.angle = static_cast<std::int32_t>(shot.angle * 1000.0);
                out.push_back(op);
            }
        }
    }
    // Doors come after fighters and effects and so overlap them; the pips follow, so a door does
    // not cover a health display.
    level_ops(level, scene, window, camera, MapLayer::Doors, deep, out);
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        const view::HealthPips pips(fighters[i], pose(visuals, i), camera);
        for (std::int32_t p = 0; p < pips.count(); ++p) {
            const view::HealthPip pip = pips[p];
            // The fill precedes its outline, whose translucent line then lies on top.
            out.push_back(rect_op(DrawKind::Fill, pip.fill.x, pip.fill.y, pip.fill.w, pip.fill.h, pip_colour(pip.band)));
            out.push_back(rect_op(DrawKind::Outline, pip.outline.x, pip.outline.y, pip.outline.w, pip.outline.h,
                                  packed_colour(51, 51, 51, 68)));
        }
    }
    // Tops cover even the pips, and the fog comes last so that it tints everything drawn before
    // it.
    level_ops(level, scene, window, camera, MapLayer::Tops, deep, out);
    const std::vector<bool>& sight = view::sight_list(level, scene, window);
    fog_ops(sight, window, camera, view::FogSetting{scene.observer_x, scene.observer_y, darkness, deep}, out);
}

void steer_camera(const world::Dungeon& dungeon, CameraState& state, std::int32_t width, std::int32_t height,
                  float dt, bool jump) {
    // The previous target is passed back in, so the new one can depend on where the camera was
    // already aiming.
    state.target = view::camera_target(dungeon.current_level(), dungeon.player(), state.target, jump);
    // The framing is adjusted using the player's row and the top edge of the log panel, to keep
    // that row above the panel.
    const Camera wanted =
        view::keep_cell_above(view::framing(state.target, width, height), dungeon.player().y,
                              view::log_panel_rect(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)).y);
    // A jump takes the wanted position at once and ignores dt; otherwise the camera glides from
    // where it stands.
    state.camera = jump ? wanted : view::glide(state.camera, wanted, dt);
}

}  // namespace tolvane::web
