// Draws the pictures in docs/ from the real game frame, headless: each scene
// is a run played by the tests' bot to the moment worth showing, drawn by the
// software renderer and written as a PNG. Run it by hand after a change to
// what a screen shows:
//
//   build/tolvane_screenshots docs
//
// It is not a test: what it draws is judged by eye.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "presentation/modes/game_frame.hpp"
#include "presentation/modes/replay_viewer.hpp"
#include "presentation/game_driver.hpp"
#include "support/run_fixtures.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane {
namespace {

using testing::GameDriver;

bool write_png(testing::SoftwareCanvas& canvas, const std::filesystem::path& path) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(canvas.width() * canvas.height() * 4));
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const testing::Rgba p = canvas.at(x, y);
            pixels.insert(pixels.end(), {p.r, p.g, p.b, 255});
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width());
    image.height = static_cast<png_uint_32>(canvas.height());
    image.format = PNG_FORMAT_RGBA;
    const std::string file = path.string();
    if (!png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), image.message);
        return false;
    }
    std::printf("wrote %s\n", file.c_str());
    return true;
}

// Plays `seed` with the bot until `stop` holds before an action (or the run ends).
world::Dungeon play_until(std::uint64_t seed, const std::function<bool(const world::Dungeon&)>& stop,
                          std::size_t max_actions = 6000) {
    world::Dungeon dungeon = world::Dungeon::create(seed);
    while (dungeon.actions.size() < max_actions && !dungeon.player_dead() && !dungeon.treasure_found() &&
           !stop(dungeon)) {
        const world::PlayerAction action = dungeon.level_up_pending
                                               ? world::PlayerAction::level_up(world::Stat::Leg)
                                               : testing::next_step_toward_goal(dungeon);
        world::apply(dungeon, action);
    }
    return dungeon;
}

// A few frames, so that the camera has settled and the animations rest.
void settle(GameDriver& driver, int frames = 90) {
    for (int i = 0; i < frames; ++i) driver.frame();
}

bool deeper_level(const std::filesystem::path& out) {
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        // Thirty actions into the second level, still alive.
        std::size_t arrived = 0;
        world::Dungeon run = play_until(seed, [&arrived](const world::Dungeon& d) {
            if (d.level_index == 1 && arrived == 0) arrived = d.actions.size();
            return arrived > 0 && d.actions.size() >= arrived + 30;
        });
        if (run.level_index != 1 || run.player_dead()) continue;
        GameDriver driver(800, 600, std::nullopt, std::move(run));
        settle(driver);
        return write_png(driver.canvas(), out / "screenshot-deeper-level.png");
    }
    return false;
}

bool level_up(const std::filesystem::path& out) {
    for (std::uint64_t seed = 1; seed < 100; ++seed) {
        world::Dungeon run = play_until(seed, [](const world::Dungeon& d) { return d.level_up_pending; });
        if (!run.level_up_pending) continue;
        GameDriver driver(800, 600, std::nullopt, std::move(run));
        settle(driver);
        return write_png(driver.canvas(), out / "screenshot-level-up.png");
    }
    return false;
}

bool death(const std::filesystem::path& out) {
    auto run = testing::find_ended_run(1, false);
    if (!run) return false;
    GameDriver driver(800, 600, std::nullopt, std::move(run->dungeon));
    settle(driver);
    return write_png(driver.canvas(), out / "screenshot-death.png");
}

bool travel(const std::filesystem::path& out) {
    for (std::uint64_t seed = 1; seed < 100; ++seed) {
        world::Dungeon run = world::Dungeon::create(seed);
        const world::Level& level = run.current_level();
        const world::Fighter& player = run.player();
        const world::Room* room = level.room_at(player.x, player.y);
        if (!room) continue;
        // The floor cell of the room farthest from the player.
        std::optional<std::pair<int, int>> target;
        int best = 0;
        for (int y = room->y; y < room->y + room->h; ++y) {
            for (int x = room->x; x < room->x + room->w; ++x) {
                if (level.tile_at(x, y).kind != world::TileKind::Floor) continue;
                const int d = std::abs(x - player.x) + std::abs(y - player.y);
                if (d > best) best = d, target = std::pair{x, y};
            }
        }
        if (!target || best < 5) continue;
        GameDriver driver(800, 600, std::nullopt, std::move(run));
        settle(driver, 30);
        const auto camera = driver.game.camera();
        driver.click(target->first * 64 - camera.x + 32, target->second * 64 - camera.y + 32, SDL_BUTTON_RIGHT);
        driver.frame();
        if (!driver.game.travel().active()) continue;
        for (int i = 0; i < 12; ++i) driver.frame();
        return write_png(driver.canvas(), out / "screenshot-travel.png");
    }
    return false;
}

bool replay(const std::filesystem::path& out) {
    // A run long enough to cross a level, with fights and level-ups.
    std::optional<testing::PlayedRun> run;
    for (std::uint64_t seed = 1; seed < 200 && !run; ++seed) {
        testing::PlayedRun played = testing::play_run(seed, 2000);
        if (played.dungeon.actions.size() >= 200 && played.dungeon.level_index > 0) run = std::move(played);
    }
    if (!run) return false;
    auto save = world::decode_save(run->bytes);
    if (!save) return false;
    GameDriver driver(800, 600);
    driver.game.open_viewer(save.value(), presentation::GameFrame::ViewerExit::EndProgram);
    driver.frame();
    driver.game.viewer()->seek(save->actions.size() * 2 / 3);
    settle(driver);
    return write_png(driver.canvas(), out / "screenshot-replay.png");
}

}  // namespace
}  // namespace tolvane

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvane_screenshots FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    bool ok = true;
    for (const auto& scene : {tolvane::deeper_level, tolvane::level_up, tolvane::death, tolvane::travel, tolvane::replay}) ok = scene(out) && ok;
    return ok ? 0 : 1;
}
