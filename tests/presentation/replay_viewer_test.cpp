#include "presentation/modes/replay_viewer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/durable_file.hpp"
#include "presentation/platform/key_bindings.hpp"
#include "game_driver.hpp"
#include "support/run_fixtures.hpp"
#include "view/fog.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"
#include "support/test_directory.hpp"

namespace tolvane::presentation {
namespace replay_viewer_test {

using testing::GameDriver;

// The reference: the record's first n actions replayed from the seed, with
// nothing of the viewer or its timeline in the way.
Dungeon replayed(const DungeonSave& save, std::size_t n) {
    Dungeon dungeon = Dungeon::create(save.seed);
    apply_all(dungeon, std::span<const PlayerAction>(save.actions).first(n));
    return dungeon;
}

// After a jump the player's cell is on screen and clear of the log panel
// (which starts at row 398 of the 800 by 600 window), the sight is worked out
// from that cell, and the drawing leaves it uncovered: without the fix the
// sight stayed on the level's start cell and the player was fogged.
void expect_player_in_view(GameDriver& driver, const ReplayViewer& viewer) {
    const Dungeon& dungeon = viewer.dungeon();
    const Fighter& player = dungeon.player();
    LevelScene scene = viewer.animation().level();
    EXPECT_EQ(scene.observer_x, player.x);
    EXPECT_EQ(scene.observer_y, player.y);

    const Camera camera = viewer.camera();
    const int left = player.x * 64 - camera.x;
    const int top = player.y * 64 - camera.y;
    EXPECT_GE(left, 0);
    EXPECT_LE(left + 64, 800);
    EXPECT_GE(top, 0);
    EXPECT_LE(top + 64, 398);
    EXPECT_TRUE(cell_shown(dungeon.current_level(), scene, view_window(camera, 800, 600), player.x, player.y,
                           dungeon.level_index != 0, dungeon.level_index >= 3));

    // The cell's pixels below the timeline bar: hardly any is the flat grey or
    // dark of the fog.
    int pixels = 0;
    int fogged = 0;
    for (int y = std::max(top, 60); y < std::min(top + 64, 398); ++y) {
        for (int x = std::max(left, 0); x < std::min(left + 64, 800); ++x) {
            const testing::Rgba pixel = driver.canvas().at(x, y);
            ++pixels;
            if (pixel == testing::Rgba{68, 68, 68, 255} || pixel == testing::Rgba{26, 26, 34, 255}) ++fogged;
        }
    }
    EXPECT_GT(pixels, 0);
    EXPECT_LT(fogged * 4, pixels) << fogged << " of " << pixels << " pixels fogged";
}

class ReplayViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first run of the bot long enough to cross a level, fights and level-ups.
        std::optional<testing::PlayedRun> run;
        for (std::uint64_t seed = 1; seed < 200 && !run; ++seed) {
            testing::PlayedRun played = testing::play_run(seed, 2000);
            if (played.dungeon.actions.size() >= 200 && played.dungeon.level_index > 0) run = std::move(played);
        }
        ASSERT_TRUE(run.has_value());
        auto save = decode_save(run->bytes);
        ASSERT_TRUE(save.ok()) << save.error();
        save_ = std::move(save).value();
        ASSERT_GE(save_.actions.size(), 200u);
        ASSERT_TRUE(driver.ready());
        driver.game.set_quicksave_path(directory_ / "tolvane-quicksave.bin");
        driver.game.open_viewer(save_, GameFrame::ViewerExit::EndProgram);
        driver.frame();
    }

    ReplayViewer& viewer() { return *driver.game.viewer(); }
    std::size_t count() const { return save_.actions.size(); }
    std::string title(std::size_t n) const {
        return "Tolvane replay: action " + std::to_string(n) + " of " + std::to_string(count());
    }

    GameDriver driver;
    DungeonSave save_;
    tolvane::testing::TestDirectory temporary_;
    const std::filesystem::path& directory_ = temporary_.path();
};

TEST_F(ReplayViewerTest, PlaysTheRecordToItsEndAndEndsInTheRecordedRunsState) {
    EXPECT_EQ(driver.loop().title, title(0));
    EXPECT_TRUE(viewer().dungeon().same_state(Dungeon::create(save_.seed)));
    for (int i = 0; i < 6; ++i) driver.press(SDLK_PLUS);
    driver.press(SDLK_SPACE);
    driver.frame();
    EXPECT_EQ(viewer().speed(), 200u);
    EXPECT_TRUE(viewer().playing());
    // 200 actions a second at 60 frames a second: three or four actions a frame.
    std::size_t last = viewer().position();
    for (int frame = 0; frame < 2000 && viewer().playing(); ++frame) {
        driver.frame();
        EXPECT_LE(viewer().position() - last, 4u);
        last = viewer().position();
        ASSERT_EQ(driver.loop().title, title(last));
    }
    EXPECT_FALSE(viewer().playing());
    EXPECT_EQ(viewer().position(), count());
    EXPECT_EQ(driver.loop().title, title(count()));
    EXPECT_TRUE(viewer().dungeon().same_state(replayed(save_, count())));
    // Also the log as it stood: the whole log of the recorded run.
    EXPECT_EQ(viewer().dungeon().log.size(), replayed(save_, count()).log.size());
}

TEST_F(ReplayViewerTest, ThePlayersKeysDriveTheViewerAndItsPanelListsThem) {
    EXPECT_EQ(viewer().key_rows()[kViewerPlayKeysRow].keys, "Space");
    KeyBindings keys = KeyBindings::defaults();
    keys.set(KeyAction::ViewerPlay, {SDLK_p});
    driver.game.set_key_bindings(keys);
    EXPECT_EQ(viewer().key_rows()[kViewerPlayKeysRow].keys, "P");
    driver.press(SDLK_SPACE);  // given away: nothing
    driver.frame();
    EXPECT_FALSE(viewer().playing());
    driver.press(SDLK_p);
    driver.frame();
    EXPECT_TRUE(viewer().playing());

    // A viewer opened afterwards lists the same keys.
    driver.game.open_viewer(save_, GameFrame::ViewerExit::EndProgram);
    EXPECT_EQ(viewer().key_rows()[kViewerPlayKeysRow].keys, "P");
}

TEST_F(ReplayViewerTest, SpeedKeysStepThroughTheSpeedsAndStopAtBothEnds) {
    std::vector<std::uint32_t> seen{viewer().speed()};
    for (int i = 0; i < 8; ++i) {
        driver.press(SDLK_PLUS);
        driver.frame();
        seen.push_back(viewer().speed());
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 5, 10, 20, 50, 200, 200, 200}));
    for (int i = 0; i < 7; ++i) driver.press(SDLK_MINUS);
    driver.frame();
    EXPECT_EQ(viewer().speed(), 1u);
    // One action a second: a second of frames plays one action.
    driver.press(SDLK_SPACE);
    for (int i = 0; i < 61; ++i) driver.frame();
    EXPECT_EQ(viewer().position(), 1u);
    driver.press(SDLK_SPACE);
    for (int i = 0; i < 120; ++i) driver.frame();
    EXPECT_EQ(viewer().position(), 1u);
}

TEST_F(ReplayViewerTest, StepsHomeEndAndLeftAfterEnd) {
    struct Case {
        SDL_Keycode key;
        std::size_t position;
    };
    const std::size_t m = count();
    const Case cases[] = {
        {SDLK_RIGHT, 1}, {SDLK_RIGHT, 2}, {SDLK_LEFT, 1}, {SDLK_LEFT, 0}, {SDLK_LEFT, 0},
        {SDLK_END, m},   {SDLK_LEFT, m - 1}, {SDLK_RIGHT, m}, {SDLK_RIGHT, m}, {SDLK_HOME, 0},
    };
    for (const Case& c : cases) {
        driver.press(c.key);
        driver.frame();
        ASSERT_EQ(viewer().position(), c.position) << c.key;
        EXPECT_EQ(driver.loop().title, title(c.position));
        EXPECT_TRUE(viewer().dungeon().same_state(replayed(save_, c.position))) << c.position;
    }
}

TEST_F(ReplayViewerTest, ASeekAnywhereEqualsReplayingThatManyActionsFromTheSeed) {
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<std::size_t> position(0, count());
    for (int i = 0; i < 12; ++i) {
        const std::size_t n = position(random);
        viewer().seek(n);
        driver.frame();
        ASSERT_EQ(viewer().position(), n);
        EXPECT_EQ(driver.loop().title, title(n));
        EXPECT_TRUE(viewer().dungeon().same_state(replayed(save_, n))) << n;
    }
}

TEST_F(ReplayViewerTest, AClickOnTheTimelineBarSeeksThere) {
    // At 800 pixels the bar runs from x 160 to 790 and its track from 168 to 782.
    const std::size_t m = count();
    struct Case {
        int x;
        int y;
        std::size_t position;
    };
    const Case cases[] = {
        {168 + 307, 20, (307 * m + 307) / 614},  // the middle of the track
        {168, 40, 0},                            // its left end, on the bar's text line
        {781, 20, (613 * m + 307) / 614},        // its last pixel
        {789, 50, m},                            // right of the track, still on the bar
        {400, 120, m},                           // below the bar: nothing
    };
    for (const Case& c : cases) {
        driver.click(c.x, c.y);
        driver.frame();
        EXPECT_EQ(viewer().position(), c.position) << c.x << "," << c.y;
        EXPECT_TRUE(viewer().dungeon().same_state(replayed(save_, c.position)));
    }
}

TEST_F(ReplayViewerTest, EnterTakesOverAndTheNextMoveExtendsTheFirstNActions) {
    // A position where the player may move: standing, alive, no level-up due.
    std::size_t n = count() / 2;
    while (n > 0 && !action_allowed(replayed(save_, n), PlayerAction::up())) --n;
    ASSERT_TRUE(action_allowed(replayed(save_, n), PlayerAction::up()));
    viewer().seek(n);
    driver.frame();
    driver.press(SDLK_RETURN);
    driver.frame();
    EXPECT_EQ(driver.game.viewer(), nullptr);
    EXPECT_EQ(driver.loop().title, "Tolvane");
    driver.press(SDLK_w);
    driver.press(SDLK_F5);
    driver.frame();

    std::vector<PlayerAction> expected(save_.actions.begin(), save_.actions.begin() + static_cast<std::ptrdiff_t>(n));
    expected.push_back(PlayerAction::up());
    EXPECT_EQ(driver.game.dungeon().actions, expected);
    auto bytes = read_whole_file(driver.game.quicksave_path());
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto saved = decode_save(bytes.value());
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->seed, save_.seed);
    EXPECT_EQ(saved->actions, expected);
}

TEST_F(ReplayViewerTest, WhileViewingF5AndF9TouchNoFileAndGameKeysDoNothing) {
    driver.press(SDLK_F5);
    driver.frame();
    EXPECT_FALSE(std::filesystem::exists(driver.game.quicksave_path()));
    const std::vector<std::uint8_t> other = to_save_bytes(Dungeon::create(3));
    ASSERT_TRUE(write_file_atomically(driver.game.quicksave_path(), other).ok());
    for (SDL_Keycode key : {SDLK_F9, SDLK_F5, SDLK_w, SDLK_d}) driver.press(key);
    driver.frame();
    EXPECT_EQ(viewer().position(), 0u);
    EXPECT_TRUE(viewer().dungeon().same_state(Dungeon::create(save_.seed)));
    EXPECT_EQ(read_whole_file(driver.game.quicksave_path()).value(), other);
}

TEST_F(ReplayViewerTest, F1ListsTheViewersKeys) {
    driver.press(SDLK_F1);
    driver.frame();
    EXPECT_TRUE(viewer().key_help().shown());
    std::string keys;
    for (const KeyRow& row : viewer_key_rows()) keys += std::string(row.keys) + "|";
    for (const char* key : {"Space", "+ and -", "Left, Right", "Home, End", "Enter", "Escape", "F1"}) {
        EXPECT_NE(keys.find(key), std::string::npos) << key;
    }
    driver.press(SDLK_F1);
    driver.frame();
    EXPECT_FALSE(viewer().key_help().shown());
}

TEST_F(ReplayViewerTest, AfterEveryJumpTheViewIsOnThePlayerAndSeesFromThePlayersCell) {
    struct Case {
        const char* name;
        std::function<void()> jump;
    };
    const std::size_t m = count();
    const Case cases[] = {
        {"End", [&] { driver.press(SDLK_END); }},
        {"Left after End", [&] { driver.press(SDLK_LEFT); }},
        {"a click in the middle of the bar", [&] { driver.click(168 + 307, 20); }},
        {"Home", [&] { driver.press(SDLK_HOME); }},
        {"a seek two thirds in", [&] { viewer().seek(2 * m / 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.jump();
        driver.frame();
        expect_player_in_view(driver, viewer());
    }
}

TEST_F(ReplayViewerTest, EnterPutsTheGameCameraOnThePlayerAtOnceAndSightFromThePlayersCell) {
    // A position in a corridor, where the live run's old aim would be kept.
    std::size_t n = 1;
    for (; n < count(); ++n) {
        const Dungeon at = replayed(save_, n);
        const Fighter& player = at.player();
        if (at.current_level().room_at(player.x, player.y) == nullptr && player.health > 0) break;
    }
    ASSERT_LT(n, count()) << "the run never stands in a corridor";
    viewer().seek(n);
    driver.frame();
    const Camera shown = viewer().camera();
    driver.press(SDLK_RETURN);
    driver.frame();
    ASSERT_EQ(driver.game.viewer(), nullptr);
    const Fighter& player = driver.game.dungeon().player();
    // The player's cell centre framed above the log band (it clears the panel).
    const Camera expected{player.x * 64 + 32 - 400, player.y * 64 + 32 - 225};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(driver.game.camera(), expected);
    EXPECT_EQ(driver.game.animation().level().observer_x, player.x);
    EXPECT_EQ(driver.game.animation().level().observer_y, player.y);
}

TEST_F(ReplayViewerTest, EscapeEndsTheProgramWhenOpenedFromTheCommandLine) {
    driver.press(SDLK_ESCAPE);
    EXPECT_EQ(driver.frame(), MainLoop::FrameEnd::Quit);
}

}  // namespace replay_viewer_test
}  // namespace tolvane::presentation
