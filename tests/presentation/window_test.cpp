// The window: fullscreen on a key, and the UI scale the game lays out at.
#include <gtest/gtest.h>

#include <optional>

#include "presentation/modes/game_frame.hpp"
#include "presentation/platform/main_loop.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/tile_painter.hpp"

namespace tolvane::presentation {
namespace window_test {

TEST(UiScale, TheSettingWinsWhenValidElseTheDisplaysDensityDecides) {
    struct Case {
        const char* setting;
        float dpi;
        int expected;
    };
    // Without a usable setting each full 96 dpi adds one step, held between 1 and 3: 287 gives 2,
    // 288 gives 3, and 500, over five times 96, still gives 3. An empty string, "0", "4" and "2x"
    // all fall back to the density, so "2x" at 96 dpi gives 1, not 2.
    const Case cases[] = {
        {nullptr, 0.0f, 1},   {nullptr, 96.0f, 1},   {nullptr, 191.9f, 1}, {nullptr, 192.0f, 2},
        {nullptr, 287.0f, 2}, {nullptr, 288.0f, 3},  {nullptr, 500.0f, 3}, {"1", 300.0f, 1},
        {"2", 96.0f, 2},      {"3", 96.0f, 3},       {"4", 96.0f, 1},      {"", 200.0f, 2},
        {"2x", 96.0f, 1},     {"0", 288.0f, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_scale_for(c.setting, c.dpi), c.expected) << (c.setting ? c.setting : "unset") << " " << c.dpi;
    }
}

// A real window of the dummy video driver, drawn by the software renderer,
// with the game frame in the main loop.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before SDL_Init, which picks the video driver; the final 1 replaces a value
        // already in the environment.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        window_ = SDL_CreateWindow("Tolvane", 0, 0, 800, 600, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    }
    // Kept apart from SetUp so that a test can change the renderer first. The loop is built last
    // because it takes the painters and the game out of their optionals, which must be filled by
    // then.
    void start_loop() {
        auto text = TextPainter::create(renderer_);
        ASSERT_TRUE(text.ok()) << text.error();
        text_.emplace(std::move(text).value());
        auto tiles = TilePainter::create(renderer_);
        ASSERT_TRUE(tiles.ok()) << tiles.error();
        tiles_.emplace(std::move(tiles).value());
        game_.emplace(std::uint64_t{3});
        loop_.emplace(renderer_, *text_, *tiles_, nullptr, nullptr, *game_, MainLoop::Instant{});
        loop_->setup();
    }
    // Runs even when an assertion stopped SetUp, hence the null checks; resetting an empty
    // optional does nothing. The loop goes first and the painters go before the renderer they were
    // created from.
    void TearDown() override {
        loop_.reset();
        game_.reset();
        tiles_.reset();
        text_.reset();
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    // Queues a key-down with no key-up; SDL copies the event, so the local may go, and the next
    // run_frame finds it.
    static void press(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    // The desktop flag includes the plain SDL_WINDOW_FULLSCREEN bit, so a nonzero test would also
    // accept that other mode.
    bool fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP; }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<TextPainter> text_;
    std::optional<TilePainter> tiles_;
    std::optional<GameFrame> game_;
    std::optional<MainLoop> loop_;
};

TEST_F(WindowTest, F11AndAltEnterToggleDesktopFullscreen) {
    start_loop();
    loop_->run_frame();
    EXPECT_FALSE(fullscreen());
    press(SDLK_F11);
    loop_->run_frame();
    EXPECT_TRUE(loop_->state().fullscreen);
    EXPECT_TRUE(fullscreen());
    press(SDLK_F11);
    loop_->run_frame();
    EXPECT_FALSE(fullscreen());

    // Each Alt key is paired with a different Enter key, so the two toggles cover both of each.
    press(SDLK_RETURN, KMOD_LALT);
    loop_->run_frame();
    EXPECT_TRUE(fullscreen());
    press(SDLK_KP_ENTER, KMOD_RALT);
    loop_->run_frame();
    EXPECT_FALSE(fullscreen());
    // Neither is a move or anything else of the game.
    EXPECT_TRUE(game_->dungeon().actions.empty());
}

TEST_F(WindowTest, AtAUiScaleTheGameLaysOutInTheWindowSizeDividedByIt) {
    // Set before the loop exists, so setup and the first frame both run at scale 2: 800 by 600
    // becomes 400 by 300.
    ASSERT_EQ(SDL_RenderSetScale(renderer_, 2.0f, 2.0f), 0) << SDL_GetError();
    start_loop();
    loop_->run_frame();
    EXPECT_EQ(loop_->state().width, 400u);
    EXPECT_EQ(loop_->state().height, 300u);
}

}  // namespace window_test
}  // namespace tolvane::presentation
