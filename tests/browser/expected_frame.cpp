// What the desktop's view layer shows of a record after N actions, for the
// browser tests to hold the page's drawing against:
//   browser_expected_frame tiles RECORD N WIDTH HEIGHT
//     prints the tiles of the frame right after a seek as a JSON list of
//     [cell x, cell y, tile], sorted, the cell being the map cell under the
//     centre of the tile's box on screen;
//   browser_expected_frame prefix RECORD N OUT
//     writes the record of the first N actions to OUT (for tolvane-tool log).
// It works from the view layer's own functions (camera, wall pieces, loose
// treasure, wall shadows, fighter sprites), not from the module's list.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/durable_file.hpp"
#include "view/camera.hpp"
#include "view/cell_geometry.hpp"
#include "view/fighter_pose.hpp"
#include "view/level_scene.hpp"
#include "view/log_lines.hpp"
#include "view/view_window.hpp"
#include "view/wall_pieces.hpp"
#include "world/dungeon.hpp"
#include "world/run_record.hpp"

namespace {

using namespace tolvane;

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int fail(const std::string& text) {
    std::fprintf(stderr, "browser_expected_frame: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return fail("usage: tiles RECORD N WIDTH HEIGHT | prefix RECORD N OUT");
    const std::string mode = argv[1];
    const auto bytes = read_whole_file(argv[2]);
    if (!bytes) return fail(bytes.error());
    auto save = world::decode_save(bytes.value());
    if (!save) return fail(save.error());
    const std::size_t n = std::min<std::size_t>(std::strtoull(argv[3], nullptr, 10), save->actions.size());
    save->actions.resize(n);
    if (mode == "prefix") {
        const auto written = write_file_atomically(argv[4], world::encode_save(save.value()));
        return written ? 0 : fail(written.error());
    }
    if (mode != "tiles" || argc < 6) return fail("unknown mode");
    const std::int32_t width = std::atoi(argv[4]);
    const std::int32_t height = std::atoi(argv[5]);

    const world::Dungeon dungeon = world::replay_save(save.value());
    const world::Level& level = dungeon.current_level();
    const world::Fighter& player = dungeon.player();
    // Right after a seek: the camera straight on the player's room, every fighter at rest.
    const view::Camera target = view::camera_target(level, player, view::Camera{}, true);
    const view::Camera camera =
        view::keep_cell_above(view::framing(target, width, height), player.y,
                              view::log_panel_rect(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)).y);
    const view::ViewWindow window = view::view_window(camera, width, height);
    const view::LevelScene scene;
    const bool deep = dungeon.level_index >= 3;

    std::vector<std::array<std::int64_t, 3>> tiles;
    const auto add = [&](std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, std::uint8_t tile) {
        tiles.push_back({floor_div(left + w / 2 + camera.x, view::kCellPixels),
                         floor_div(top + h / 2 + camera.y, view::kCellPixels), tile});
    };
    for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
        for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
            const std::int64_t sx = std::int64_t{x} * view::kCellPixels - camera.x;
            const std::int64_t sy = std::int64_t{y} * view::kCellPixels - camera.y;
            for (const view::Piece& piece : view::cell_pieces(level, scene, x, y, deep))
                add(sx + piece.dx, sy + piece.dy, view::kCellPixels, view::kCellPixels, piece.tile);
            if (const auto piece = view::loose_treasure_piece(level, x, y))
                add(sx + piece->dx, sy + piece->dy, view::kCellPixels, view::kCellPixels, piece->tile);
            if (dungeon.level_index == 0) {
                if (const auto tile = view::wall_shadow_tile(level, x, y))
                    add(sx, sy, view::kCellPixels, view::kCellPixels, *tile);
            }
        }
    }
    const view::VisualState at_rest;
    for (const world::Fighter& fighter : dungeon.fighters) {
        for (const view::FighterPass pass : {view::FighterPass::Dead, view::FighterPass::Alive}) {
            if (const auto sprite = view::fighter_sprite(fighter, at_rest, camera, pass, false))
                add(sprite->rect.x, sprite->rect.y, sprite->rect.w, sprite->rect.h, sprite->tile);
        }
    }
    std::sort(tiles.begin(), tiles.end());
    std::string out = "[";
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (i > 0) out += ",";
        out += "[" + std::to_string(tiles[i][0]) + "," + std::to_string(tiles[i][1]) + "," + std::to_string(tiles[i][2]) + "]";
    }
    out += "]\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
