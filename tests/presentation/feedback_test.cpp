// The status line and the short lines of feedback the game shows: what F5
// and F9 came to, and why a right click started no walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game_driver.hpp"
#include "support/test_directory.hpp"
#include "presentation/screens/notice.hpp"
#include "presentation/screens/status_line.hpp"
#include "world/level.hpp"

namespace tolvane::presentation {
namespace feedback_test {

using testing::GameDriver;
using testing::Rgba;
using testing::TestDirectory;

constexpr Rgba kOutline{119, 136, 136, 255};

TEST(StatusLine, SaysTheDepthOutOfTheLevelsAndTheSeed) {
    struct Case {
        std::uint64_t seed;
        std::uint64_t level_index;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "Depth 1 of 4, seed 0"},
        {20261215, 1, "Depth 2 of 4, seed 20261215"},
        {18446744073709551615u, 3, "Depth 4 of 4, seed 18446744073709551615"},
    };
    for (const Case& c : cases) {
        Dungeon dungeon = Dungeon::create(c.seed);
        dungeon.level_index = c.level_index;
        EXPECT_EQ(status_text(dungeon), c.expected);
    }
}

TEST(Notice, ALineGoesWhenItsTimeIsUpAndANewerOneReplacesIt) {
    Notice notice;
    notice.show("one", 1.0f);
    notice.add("two", 2.0f);
    EXPECT_EQ(notice.line_count(), 2u);
    EXPECT_EQ(notice.text(), "two");
    notice.advance(1.0f);
    EXPECT_EQ(notice.line_count(), 1u);  // "one" is up
    EXPECT_EQ(notice.text(), "two");
    notice.show("three");
    EXPECT_EQ(notice.line_count(), 1u);
    notice.advance(kNoticeSeconds - 0.5f);
    EXPECT_EQ(notice.text(), "three");
    notice.advance(1.0f);
    EXPECT_FALSE(notice.shown());
    EXPECT_EQ(notice.text(), "");
}

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.ready()); }
    GameDriver driver{800, 600, 17};
};

TEST_F(FeedbackTest, TheStatusLineIsDrawnUnderTheTreasureCounter) {
    driver.frame();
    const SDL_Rect box = status_line_rect(800, 600);
    EXPECT_EQ(driver.canvas().at(box.x, box.y), kOutline);
    EXPECT_EQ(driver.canvas().at(box.x, box.y + box.h - 1), kOutline);
}

TEST_F(FeedbackTest, QuicksaveAndQuickloadSayWhatTheyCameToAndWhyTheyFailed) {
    TestDirectory directory;
    // No such folder: the save cannot be written, and there is nothing to load.
    driver.game.set_quicksave_path(directory.path() / "missing" / "tolvane-quicksave.bin");
    driver.frame();
    driver.press(SDLK_F5);
    driver.frame();
    const std::string failed = driver.game.notice().text();
    EXPECT_EQ(failed.rfind("Save failed: ", 0), 0u) << failed;
    EXPECT_GT(failed.size(), std::string("Save failed: ").size()) << "no reason given";
    const SDL_Rect box = notice_rect(800, 600);
    EXPECT_EQ(driver.canvas().at(box.x, box.y), kOutline);  // and it is on the screen

    driver.press(SDLK_F9);
    driver.frame();
    const std::string load_failed = driver.game.notice().text();
    EXPECT_EQ(load_failed.rfind("Load failed: ", 0), 0u) << load_failed;
    EXPECT_GT(load_failed.size(), std::string("Load failed: ").size());

    driver.game.set_quicksave_path(directory.path() / "tolvane-quicksave.bin");
    driver.press(SDLK_F5);
    driver.frame();
    EXPECT_EQ(driver.game.notice().text(), "Saved");
    driver.press(SDLK_d);
    driver.press(SDLK_F9);
    driver.frame();
    EXPECT_EQ(driver.game.notice().text(), "Loaded");
    EXPECT_TRUE(driver.game.dungeon().actions.empty());

    // A few seconds later the line has gone.
    for (int i = 0; i < static_cast<int>(kNoticeSeconds * 60) + 2; ++i) driver.frame();
    EXPECT_FALSE(driver.game.notice().shown());
    EXPECT_NE(driver.canvas().at(box.x, box.y), kOutline);
}

// The centre of a map cell on the screen, for the camera last drawn.
std::pair<int, int> on_screen(const GameDriver& driver, std::int32_t x, std::int32_t y) {
    const Camera camera = driver.game.camera();
    return {x * 64 - camera.x + 32, y * 64 - camera.y + 32};
}

TEST_F(FeedbackTest, ARightClickThatStartsNoWalkSaysWhy) {
    for (int i = 0; i < 60; ++i) driver.frame();  // the camera has settled on the player's room
    Dungeon& dungeon = driver.game.dungeon();
    const Fighter& player = dungeon.player();
    const Room* room = dungeon.current_level().room_at(player.x, player.y);
    ASSERT_NE(room, nullptr);

    auto right_click = [&](std::int32_t x, std::int32_t y) {
        const auto [sx, sy] = on_screen(driver, x, y);
        driver.click(sx, sy, SDL_BUTTON_RIGHT);
        driver.frame();
        return driver.game.notice().text();
    };
    EXPECT_EQ(right_click(player.x, player.y), "You are already there");
    // The room's left wall, on the player's row: no way leads into a wall.
    ASSERT_EQ(dungeon.current_level().tile_at(room->x - 1, player.y).kind, TileKind::Wall);
    EXPECT_EQ(right_click(room->x - 1, player.y), "No known way leads there");

    // An enemy awake in the room: the walk would stop before its first move.
    std::optional<std::pair<std::int32_t, std::int32_t>> goal;
    std::optional<std::pair<std::int32_t, std::int32_t>> enemy_cell;
    for (std::int32_t y = room->y; y < room->y + room->h; ++y) {
        for (std::int32_t x = room->x; x < room->x + room->w; ++x) {
            if (dungeon.current_level().tile_at(x, y).kind != TileKind::Floor) continue;
            bool taken = false;
            for (const Fighter& f : dungeon.fighters) taken = taken || (f.x == x && f.y == y);
            if (taken) continue;
            const bool near = std::abs(x - player.x) + std::abs(y - player.y) <= 1;
            if (!goal && std::abs(x - player.x) + std::abs(y - player.y) == 2) {
                goal = {x, y};
            } else if (!enemy_cell && !near) {
                enemy_cell = {x, y};
            }
        }
    }
    ASSERT_TRUE(goal && enemy_cell);
    ASSERT_GT(dungeon.fighters.size(), 1u);
    dungeon.fighters[1].x = enemy_cell->first;
    dungeon.fighters[1].y = enemy_cell->second;
    dungeon.fighters[1].health = dungeon.fighters[1].max_health;
    dungeon.reindex();
    const std::size_t before = dungeon.actions.size();
    EXPECT_EQ(right_click(goal->first, goal->second), "An enemy is awake in this room");
    EXPECT_EQ(dungeon.actions.size(), before);  // no step was taken
}

}  // namespace feedback_test
}  // namespace tolvane::presentation
