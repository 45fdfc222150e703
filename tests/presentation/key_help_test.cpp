/*
 * Checks the key help: where the hint sits, what the key panel lists, and how F1 toggles the panel
 * in the running loop. The first two cases only compare rectangles and texts. The frame case sends
 * keys to a GameDriver, runs a frame after each, and reads single canvas pixels to tell whether
 * the panel was drawn.
 */
#include "presentation/screens/key_help.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game_driver.hpp"
#include "presentation/screens/game_screens.hpp"
#include "presentation/paint/log_panel.hpp"

namespace tolvane::presentation {
namespace key_help_test {

using testing::GameDriver;
using testing::Rgba;

TEST(KeyHint, CoversNothingTheGameScreensDrawAt800By600AndLarger) {
    struct Size {
        std::int32_t w, h;
    };
    // Besides common sizes, the list has a tall narrow window and a wide low one, since some
    // rectangles hang from the right or bottom edge and others are computed from both dimensions.
    const Size sizes[] = {{800, 600}, {1024, 768}, {1920, 1080}, {800, 1200}, {2560, 600}};
    for (const Size s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const SDL_Rect hint = key_hint_rect(s.w, s.h);
        EXPECT_GE(hint.x, 0);
        EXPECT_LE(hint.x + hint.w, s.w);
        const auto log = log_panel_rect(static_cast<std::uint32_t>(s.w), static_cast<std::uint32_t>(s.h));
        // The rectangles written out in numbers repeat the layout of the drawn panels and must
        // change along with it. At 800 by 600 the target details start at x 490, y 253 and end 10
        // pixels short of the right edge.
        const SDL_Rect screens[] = {
            SDL_Rect{10, 10, 140, 46},                    // treasure counter
            log,                                          // game log
            SDL_Rect{s.w - 310, s.h - 347, 300, 125},     // target details
            SDL_Rect{s.w - 460, 10, 450, 160},            // end-of-run panel at the top right
            level_up_dialog_rect(s.w, s.h),
            death_dialog_rect(s.w, s.h),
            key_panel_rect(s.w, s.h, game_key_rows().size()),
        };
        // SDL does not count rectangles that merely share an edge as intersecting, so the hint may
        // touch a panel.
        for (const SDL_Rect& r : screens) {
            EXPECT_FALSE(SDL_HasIntersection(&hint, &r)) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        }
    }
}

TEST(KeyHelp, GameRowsNameEveryKeyTheGameHandles) {
    std::string all;
    // The bar after each row keeps a match from running across two rows. It also lets "R|" find a
    // row ending in R, where a plain R would already match "Right click".
    for (const KeyRow& row : game_key_rows()) all += std::string(row.keys) + "|";
    for (const char* key : {"W A S D", "H J K L", "arrows", "Right click", "Left click", "Tab", "1 to 9", "F5", "F9",
                            "F3", "R|", "F1"}) {
        EXPECT_NE(all.find(key), std::string::npos) << key;
    }
}

class KeyHelpFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.ready()); }
    GameDriver driver;
};

TEST_F(KeyHelpFrameTest, F1ShowsAndHidesThePanelAndLeavesTheOtherKeysAlone) {
    // The panel's rectangle depends on the number of rows, so it is computed from the game's own
    // list.
    const SDL_Rect panel = key_panel_rect(800, 600, game_key_rows().size());
    const SDL_Rect hint = key_hint_rect(800, 600);
    driver.frame();
    // The hint's outline is there from the first frame.
    EXPECT_EQ(driver.canvas().at(hint.x, hint.y), (Rgba{119, 136, 136, 255}));
    // The outline colour at the panel's corner serves as the sign that the panel is drawn: absent
    // here, present after F1, absent again after the second F1.
    EXPECT_NE(driver.canvas().at(panel.x, panel.y), (Rgba{119, 136, 136, 255}));

    driver.press(SDLK_F1);
    driver.frame();
    EXPECT_TRUE(driver.game.key_help().shown());
    EXPECT_EQ(driver.canvas().at(panel.x, panel.y), (Rgba{119, 136, 136, 255}));
    // Two pixels in from the corner is past the outline, on the panel's fill.
    EXPECT_EQ(driver.canvas().at(panel.x + 2, panel.y + 2), (Rgba{68, 68, 68, 255}));
    EXPECT_TRUE(driver.game.dungeon().actions.empty());
    EXPECT_FALSE(driver.loop().debug_overlay);

    // With the panel shown the game's keys work as before.
    driver.press(SDLK_F3);
    driver.frame();
    EXPECT_TRUE(driver.loop().debug_overlay);
    // Counted afresh, so that the check below measures only the four arrow presses.
    const std::size_t before = driver.game.dungeon().actions.size();
    for (const SDL_Keycode key : {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}) {
        driver.press(key);
        driver.frame();
    }
    EXPECT_EQ(driver.game.dungeon().actions.size(), before + 4);

    driver.press(SDLK_F1);
    driver.frame();
    EXPECT_FALSE(driver.game.key_help().shown());
    EXPECT_NE(driver.canvas().at(panel.x, panel.y), (Rgba{119, 136, 136, 255}));
    // Closing the panel must leave the overlay that F3 switched on as it was.
    EXPECT_TRUE(driver.loop().debug_overlay);
}

}  // namespace key_help_test
}  // namespace tolvane::presentation
