#include "presentation/screens/game_screens.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "leaderboard/client.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/tile_painter.hpp"
#include "support/software_canvas.hpp"

namespace tolvane::presentation {
namespace game_screens_test {

using testing::Rgba;
using testing::SoftwareCanvas;

constexpr Rgba kBackground{51, 51, 51, 255};

TEST(LevelUpDialogTest, WidthAndHeightFollowTheWindow) {
    struct Case {
        std::int32_t width, height;
        SDL_Rect dialog;
    };
    const Case cases[] = {
        {1000, 800, {50, 210, 900, 380}},  // at most 900 wide
        {620, 700, {10, 160, 600, 380}},   // 600 wide: still 380 high
        {420, 1000, {10, 110, 400, 780}},  // 400 wide: 380 + 2 * 200
        {420, 600, {10, 5, 400, 590}},     // ... limited to H - 10
    };
    for (const Case& c : cases) {
        const SDL_Rect r = level_up_dialog_rect(c.width, c.height);
        EXPECT_EQ((std::array<int, 4>{r.x, r.y, r.w, r.h}),
                  (std::array<int, 4>{c.dialog.x, c.dialog.y, c.dialog.w, c.dialog.h}))
            << c.width << "x" << c.height;
    }
    const SDL_Rect death = death_dialog_rect(800, 600);
    EXPECT_EQ((std::array<int, 4>{death.x, death.y, death.w, death.h}), (std::array<int, 4>{200, 230, 400, 140}));
}

// The panels drawn alone on a plain background, so their pixels can be read.
class GameScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    void SetUp() override {
        auto t = TextPainter::create(canvas.renderer());
        auto p = TilePainter::create(canvas.renderer());
        ASSERT_TRUE(t && p);
        text.emplace(std::move(t).value());
        tiles.emplace(std::move(p).value());
        loop.width = 800;
        loop.height = 600;
        loop.next_seed = 4242;
        canvas.clear(kBackground);
    }

    void draw(Dungeon& dungeon, std::optional<std::uint64_t> selected) {
        Frame frame{canvas.renderer(), *text, *tiles, input, loop};
        apply_intents(screens.draw(frame, dungeon, selected), dungeon, client, loop);
        input.reset_frame_fields();
    }

    static int blended(int over, int under, int alpha) { return under + (over - under) * alpha / 255; }

    SoftwareCanvas canvas{800, 600};
    std::optional<TextPainter> text;
    std::optional<TilePainter> tiles;
    InputState input;
    LoopState loop;
    leaderboard::LeaderboardClient client{leaderboard::ServerAddress{"127.0.0.1", 9}};
    GameScreens screens;
};

TEST_F(GameScreensTest, TargetDetailsShowOnlyForAFighterThatExists) {
    Dungeon dungeon = Dungeon::create(6);
    // A corner of the details panel (490, 253, 300, 125) that its text leaves free.
    draw(dungeon, dungeon.fighters.size());
    EXPECT_EQ(canvas.at(785, 370), kBackground);
    draw(dungeon, std::nullopt);
    EXPECT_EQ(canvas.at(785, 370), kBackground);
    draw(dungeon, 0);
    const Rgba panel = canvas.at(785, 370);
    EXPECT_NEAR(panel.r, blended(68, 51, 170), 1);
    EXPECT_EQ(canvas.at(490, 253), (Rgba{119, 136, 136, 255}));
}

TEST_F(GameScreensTest, TreasureCounterAndLogPanelAreAlwaysDrawn) {
    Dungeon dungeon = Dungeon::create(6);
    draw(dungeon, std::nullopt);
    EXPECT_EQ(canvas.at(10, 10), (Rgba{119, 136, 136, 255}));   // counter outline
    EXPECT_EQ(canvas.at(149, 55), (Rgba{119, 136, 136, 255}));
    EXPECT_NEAR(canvas.at(140, 50).r, blended(68, 51, 170), 1);  // counter fill, right of the amount
    EXPECT_EQ(canvas.at(10, 398), (Rgba{119, 136, 136, 255}));  // log panel (10, 398, 780, 192)
    EXPECT_EQ(canvas.at(789, 589), (Rgba{119, 136, 136, 255}));
    EXPECT_FALSE(loop.leaderboard_mode);
}

TEST_F(GameScreensTest, LevelUpShadesTheWholeWindowAndChoosesWithAClick) {
    Dungeon dungeon = Dungeon::create(6);
    dungeon.level_up_pending = true;
    const std::int32_t leg_before = dungeon.player().leg;
    // Dialog (10, 110, 780, 380); columns 250 wide from x 20; the Leg column
    // starts at 270 and its button at (280, 444, 230, 36).
    input.mouse_x = 300;
    input.mouse_y = 460;
    input.left_clicked = true;
    draw(dungeon, std::nullopt);
    EXPECT_EQ(dungeon.actions, std::vector<PlayerAction>{PlayerAction::level_up(Stat::Leg)});
    EXPECT_EQ(dungeon.player().leg, leg_before + 2);
    // Outside the dialog, over the log panel's fill: shaded by (51, 51, 51, 187).
    const int under = blended(68, 51, 170);
    EXPECT_NEAR(canvas.at(400, 580).r, blended(51, under, 187), 1);
    EXPECT_EQ(canvas.at(15, 115), (Rgba{68, 68, 68, 255}));  // the opaque dialog
}

// The screens only report; the choices of a frame are carried out afterwards,
// in the order the buttons were drawn.
TEST_F(GameScreensTest, ChoicesOfOneFrameAreCarriedOutInDrawingOrder) {
    Dungeon dead = Dungeon::create(6);
    dead.player().health = 0;
    Frame frame{canvas.renderer(), *text, *tiles, input, loop};
    input.number_keys[0] = true;  // New run
    input.number_keys[1] = true;  // Submit
    const ScreenIntents chosen = screens.draw(frame, dead, std::nullopt);
    EXPECT_EQ(chosen, (ScreenIntents{intent::NewRun{}, intent::Submit{}}));
    EXPECT_EQ(dead.seed, 6u);  // drawing left the run alone
    EXPECT_FALSE(loop.leaderboard_mode);

    apply_intents(chosen, dead, client, loop);
    EXPECT_EQ(dead.seed, 4242u);
    EXPECT_TRUE(loop.leaderboard_mode);
    // What was offered is the new run, alive and at its first round.
    ASSERT_TRUE(client.own_entry().has_value());
    EXPECT_EQ(client.own_entry()->rounds, std::optional<std::uint64_t>(1));

    // Two stats chosen in one frame make one level-up.
    Dungeon pending = Dungeon::create(6);
    pending.level_up_pending = true;
    input.reset_frame_fields();
    input.number_keys[0] = true;  // Arm
    input.number_keys[2] = true;  // Finger
    const ScreenIntents stats = screens.draw(frame, pending, std::nullopt);
    EXPECT_EQ(stats, (ScreenIntents{intent::LevelUp{Stat::Arm}, intent::LevelUp{Stat::Finger}}));
    EXPECT_TRUE(pending.actions.empty());
    apply_intents(stats, pending, client, loop);
    EXPECT_EQ(pending.actions, std::vector<PlayerAction>{PlayerAction::level_up(Stat::Arm)});
    EXPECT_FALSE(pending.level_up_pending);
}

// A watched run shows the same panels without their buttons: no key or click
// chooses anything, and where the buttons would stand the panel is plain.
TEST_F(GameScreensTest, HiddenButtonsChooseNothingAndLeaveThePanelPlain) {
    const auto button_area_is_plain = [this] {
        // The death dialog is (200, 230, 400, 140); New run stands at (210, 324, 160, 36).
        for (int y = 324; y < 360; ++y) {
            for (int x = 210; x < 370; ++x) {
                if (canvas.at(x, y) != Rgba{68, 68, 68, 255}) return false;
            }
        }
        return true;
    };
    Dungeon dead = Dungeon::create(6);
    dead.player().health = 0;
    Frame frame{canvas.renderer(), *text, *tiles, input, loop};

    input.number_keys[0] = true;
    input.number_keys[1] = true;
    EXPECT_EQ(screens.draw(frame, dead, std::nullopt, GameScreens::Buttons::Offered).size(), 2u);
    EXPECT_FALSE(button_area_is_plain());

    canvas.clear(kBackground);
    EXPECT_TRUE(screens.draw(frame, dead, std::nullopt, GameScreens::Buttons::Hidden).empty());
    EXPECT_TRUE(button_area_is_plain());

    // The level-up choice: its stat buttons answer neither keys nor a click.
    Dungeon pending = Dungeon::create(6);
    pending.level_up_pending = true;
    input.reset_frame_fields();
    input.number_keys[1] = true;
    input.mouse_x = 300;
    input.mouse_y = 460;
    input.left_clicked = true;
    EXPECT_TRUE(screens.draw(frame, pending, std::nullopt, GameScreens::Buttons::Hidden).empty());
}

}  // namespace game_screens_test
}  // namespace tolvane::presentation
