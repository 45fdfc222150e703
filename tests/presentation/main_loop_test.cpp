#include "presentation/platform/main_loop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/tile_painter.hpp"

namespace tolvane::presentation {
namespace main_loop_test {

using namespace std::chrono_literals;

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

// Remembers what the loop handed over and when.
class RecordingHooks : public FrameHooks {
public:
    void setup(Frame&) override { calls.push_back("setup"); }
    void prepare(Frame&) override { calls.push_back("prepare"); }
    void key_pressed(Frame&, SDL_Keycode key) override {
        calls.push_back("key");
        keys.push_back(key);
    }
    void draw_game(Frame& frame) override {
        calls.push_back("draw_game");
        seen_input = frame.input;
        if (ask_for_hand) frame.input.wants_hand_cursor = true;
        if (quit_from_screen) frame.loop.quit_requested = true;
    }
    void draw_leaderboard(Frame& frame) override {
        calls.push_back("draw_leaderboard");
        seen_input = frame.input;
    }

    std::vector<std::string> calls;
    std::vector<SDL_Keycode> keys;
    std::optional<InputState> seen_input;
    bool ask_for_hand = false;
    bool quit_from_screen = false;
};

// Runs the loop headless on a software renderer over a surface, with a clock
// the test moves by hand and events pushed onto SDL's own queue.
class MainLoopTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    void SetUp() override {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        auto text = TextPainter::create(renderer_);
        ASSERT_TRUE(text.ok()) << text.error();
        text_.emplace(std::move(text).value());
        auto tiles = TilePainter::create(renderer_);
        ASSERT_TRUE(tiles.ok()) << tiles.error();
        tiles_.emplace(std::move(tiles).value());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        loop_.emplace(renderer_, *text_, *tiles_, nullptr, nullptr, hooks_, start_, [this] { return now_; });
    }

    void TearDown() override {
        loop_.reset();
        tiles_.reset();
        text_.reset();
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
        SDL_Quit();
    }

    // One frame whose present happens at `present`.
    MainLoop::FrameEnd frame_presented_at(std::chrono::nanoseconds present) {
        now_ = start_ + present;
        return loop_->run_frame();
    }

    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void push_key(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = key;
        push(event);
    }
    static void push_text(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        push(event);
    }
    static void push_button(Uint32 type, Uint8 button) {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        push(event);
    }
    static void push_quit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        push(event);
    }

    Rgba pixel(int x, int y) const {
        SDL_RenderFlush(renderer_);
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        const std::uint8_t* p = row + x * 4;  // RGBA32 is R, G, B, A in memory
        return {p[0], p[1], p[2], p[3]};
    }
    int count_pixels(Rgba colour, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pixel(x, y) == colour;
        return n;
    }
    // Through the renderer, so that its own clip state cannot mask the paint.
    void paint_surface(Rgba c) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer_);
        SDL_RenderFlush(renderer_);
    }

    const MainLoop::Instant start_ = MainLoop::Instant{} + 1000s;
    MainLoop::Instant now_ = start_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<TextPainter> text_;
    std::optional<TilePainter> tiles_;
    RecordingHooks hooks_;
    std::optional<MainLoop> loop_;
};

constexpr Rgba kClear{51, 51, 51, 255};
constexpr Rgba kHelp{255, 255, 136, 255};

TEST_F(MainLoopTest, FirstFrameUsesTheDefaultFrameTimeAndSeed) {
    EXPECT_EQ(frame_presented_at(0ms), MainLoop::FrameEnd::Continue);
    EXPECT_EQ(loop_->state().dt, 0.01667f);
    // 0.01667f is 0.016669999808...; times 1e9 in float rounds to exactly 16 670 000.
    EXPECT_EQ(loop_->state().next_seed, 16'670'000u);
    EXPECT_EQ(loop_->state().start_instant, start_);
    EXPECT_EQ(loop_->state().width, static_cast<std::uint32_t>(kWidth));
    EXPECT_EQ(loop_->state().height, static_cast<std::uint32_t>(kHeight));
}

TEST_F(MainLoopTest, FrameTimeIsTheGapBetweenTheLastTwoPresents) {
    frame_presented_at(0ms);
    // Only one present so far: still the default.
    frame_presented_at(20ms);
    EXPECT_EQ(loop_->state().dt, 0.01667f);
    frame_presented_at(40ms);
    EXPECT_EQ(loop_->state().dt, 0.02f);
    // 0.02f is 0.0199999995529...; times 1e9 is 19 999 999.55, which float
    // (spacing 2 above 2^24) rounds to 20 000 000.
    EXPECT_EQ(loop_->state().next_seed, 20'000'000u);
    // A gap of exactly one second is still measured: whole seconds count.
    frame_presented_at(1040ms);
    frame_presented_at(1050ms);
    EXPECT_EQ(loop_->state().dt, 1.0f);
    EXPECT_EQ(loop_->state().next_seed, 1'000'000'000u);
    // A 60 Hz gap in nanoseconds: 16 666 667 / 1e9 in float is 0x1.111112p-6,
    // and that times 1e9 in float is 16 666 668.
    frame_presented_at(1050ms + 16'666'667ns);
    frame_presented_at(1100ms);
    EXPECT_EQ(loop_->state().dt, 0x1.111112p-6f);
    EXPECT_EQ(loop_->state().next_seed, 16'666'668u);
}

TEST_F(MainLoopTest, FrameTimesKeepOnlyTheLastSecondOfPresents) {
    frame_presented_at(0ms);
    frame_presented_at(500ms);
    frame_presented_at(1000ms);  // exactly one second after the first: kept
    EXPECT_EQ(loop_->frame_times().size(), 3u);
    frame_presented_at(1000ms + 1ns);  // now the first lies more than a second back
    EXPECT_EQ(loop_->frame_times().size(), 3u);
    EXPECT_EQ(loop_->frame_times().front(), start_ + 500ms);
    // After a pause of more than a second only the newest present is left, so
    // the next frame falls back to the default frame time.
    frame_presented_at(3s);
    EXPECT_EQ(loop_->frame_times().size(), 1u);
    frame_presented_at(3s + 10ms);
    EXPECT_EQ(loop_->state().dt, 0.01667f);
}

TEST_F(MainLoopTest, HooksRunInFrameOrder) {
    loop_->setup();
    push_key(SDL_KEYDOWN, SDLK_a);
    push_key(SDL_KEYDOWN, SDLK_w, /*repeat=*/1);  // repeats count as presses
    frame_presented_at(0ms);
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"setup", "prepare", "key", "key", "draw_game"}));
    EXPECT_EQ(hooks_.keys, (std::vector<SDL_Keycode>{SDLK_a, SDLK_w}));
    EXPECT_EQ(pixel(5, 5), kClear);
}

TEST_F(MainLoopTest, LeaderboardModeDrawsTheScreensInsteadOfTheGame) {
    loop_->state().leaderboard_mode = true;
    push_key(SDL_KEYDOWN, SDLK_r);
    frame_presented_at(0ms);
    // Key presses still reach the game frame, which decides to ignore them.
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"prepare", "key", "draw_leaderboard"}));
}

TEST_F(MainLoopTest, TwoTextEventsInAFrameKeepTheSecond) {
    push_text("a");
    push_text("Zq");
    frame_presented_at(0ms);
    ASSERT_TRUE(hooks_.seen_input);
    EXPECT_EQ(hooks_.seen_input->text_input, "Zq");
    frame_presented_at(10ms);
    EXPECT_EQ(hooks_.seen_input->text_input, "");
}

TEST_F(MainLoopTest, WheelTakesTheLastEventNegatedWhenFlipped) {
    struct Case {
        Sint32 y;
        Uint32 direction;
        std::int32_t expected;
    };
    for (const Case& c : {Case{2, SDL_MOUSEWHEEL_NORMAL, 2}, Case{3, SDL_MOUSEWHEEL_FLIPPED, -3},
                          Case{-1, SDL_MOUSEWHEEL_FLIPPED, 1}}) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.x = 7;  // horizontal amounts are not looked at
        event.wheel.y = c.y;
        event.wheel.direction = c.direction;
        push(event);
        frame_presented_at(0ms);
        EXPECT_EQ(hooks_.seen_input->wheel, c.expected) << "y " << c.y << " direction " << c.direction;
    }
    frame_presented_at(0ms);
    EXPECT_EQ(hooks_.seen_input->wheel, 0);  // reset each frame
}

TEST_F(MainLoopTest, PointerAndButtonsKeepOrResetByTheirLifetimes) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 120;
    motion.motion.y = 45;
    push(motion);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    frame_presented_at(0ms);
    EXPECT_EQ(hooks_.seen_input->mouse_x, 120);
    EXPECT_EQ(hooks_.seen_input->mouse_y, 45);
    EXPECT_TRUE(hooks_.seen_input->left_down);
    EXPECT_TRUE(hooks_.seen_input->right_down);
    EXPECT_FALSE(hooks_.seen_input->left_clicked);

    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    frame_presented_at(10ms);
    EXPECT_FALSE(hooks_.seen_input->left_down);
    EXPECT_TRUE(hooks_.seen_input->left_clicked);
    EXPECT_TRUE(hooks_.seen_input->right_down);  // still held
    EXPECT_FALSE(hooks_.seen_input->right_clicked);

    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
    frame_presented_at(20ms);
    EXPECT_FALSE(hooks_.seen_input->left_clicked);  // only in the frame of the release
    EXPECT_FALSE(hooks_.seen_input->right_down);
    EXPECT_TRUE(hooks_.seen_input->right_clicked);
    EXPECT_EQ(hooks_.seen_input->mouse_x, 120);  // the pointer position is kept
}

TEST_F(MainLoopTest, NumberKeysAreTheMainKeyboardDigitsOnRelease) {
    push_key(SDL_KEYDOWN, SDLK_2);  // a press is a key press, not a number key
    push_key(SDL_KEYUP, SDLK_1);
    push_key(SDL_KEYUP, SDLK_9);
    push_key(SDL_KEYUP, SDLK_KP_5);  // keypad digits are other keys
    push_key(SDL_KEYUP, SDLK_0);
    frame_presented_at(0ms);
    const std::array<bool, 9> expected{true, false, false, false, false, false, false, false, true};
    EXPECT_EQ(hooks_.seen_input->number_keys, expected);
    EXPECT_EQ(hooks_.keys, std::vector<SDL_Keycode>{SDLK_2});
    frame_presented_at(10ms);
    EXPECT_EQ(hooks_.seen_input->number_keys, (std::array<bool, 9>{}));
}

TEST_F(MainLoopTest, QuitInTheMiddleOfTheQueueEndsTheLoopBeforeTheRest) {
    frame_presented_at(0ms);
    hooks_.calls.clear();
    paint_surface({200, 0, 0, 255});  // anything drawn or cleared would show

    push_key(SDL_KEYDOWN, SDLK_a);
    push_quit();
    push_key(SDL_KEYDOWN, SDLK_b);
    push_text("late");
    EXPECT_EQ(frame_presented_at(10ms), MainLoop::FrameEnd::Quit);

    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"prepare", "key"}));
    EXPECT_EQ(hooks_.keys, std::vector<SDL_Keycode>{SDLK_a});
    EXPECT_EQ(loop_->input().text_input, "");
    EXPECT_EQ(pixel(0, 0), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), (Rgba{200, 0, 0, 255}));
    EXPECT_EQ(loop_->frame_times().size(), 1u);  // no present
    // The events after the quit are still waiting, unhandled.
    SDL_Event left[4];
    ASSERT_EQ(SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 2);
    EXPECT_EQ(left[0].type, static_cast<Uint32>(SDL_KEYDOWN));
    EXPECT_EQ(left[0].key.keysym.sym, SDLK_b);
    EXPECT_EQ(left[1].type, static_cast<Uint32>(SDL_TEXTINPUT));
}

TEST_F(MainLoopTest, AScreenAskingToQuitEndsTheLoopAfterItsFrame) {
    hooks_.quit_from_screen = true;
    EXPECT_EQ(frame_presented_at(0ms), MainLoop::FrameEnd::Quit);
    EXPECT_EQ(loop_->frame_times().size(), 1u);  // the frame was finished and presented
}

TEST_F(MainLoopTest, F3TogglesTheHelpOverlayOverGameAndLeaderboards) {
    frame_presented_at(0ms);
    EXPECT_EQ(count_pixels(kHelp, 0, 0, kWidth, kHeight), 0);

    push_key(SDL_KEYDOWN, SDLK_F3);
    frame_presented_at(10ms);
    EXPECT_TRUE(loop_->state().debug_overlay);
    EXPECT_TRUE(hooks_.keys.empty());  // F3 is the loop's own key
    // The help text is drawn from the top-left corner, in its own colour.
    EXPECT_GT(count_pixels(kHelp, 0, 0, kWidth / 2, 40), 20);
    EXPECT_EQ(count_pixels(kHelp, kWidth - 20, kHeight - 40, kWidth, kHeight), 0);

    loop_->state().leaderboard_mode = true;
    frame_presented_at(20ms);
    EXPECT_EQ(hooks_.calls.back(), "draw_leaderboard");
    EXPECT_GT(count_pixels(kHelp, 0, 0, kWidth / 2, 40), 20);

    push_key(SDL_KEYDOWN, SDLK_F3);
    frame_presented_at(30ms);
    EXPECT_FALSE(loop_->state().debug_overlay);
    EXPECT_EQ(count_pixels(kHelp, 0, 0, kWidth, kHeight), 0);
}

TEST_F(MainLoopTest, HelpOverlayCountsThePresentsOfTheLastSecond) {
    // The overlay's last line is "FPS: " and the count; a different count must
    // draw a different picture in that line while the rest stays the same.
    loop_->state().debug_overlay = true;
    auto overlay_pixels = [&] {
        std::vector<Rgba> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(pixel(x, y));
        return out;
    };
    frame_presented_at(0ms);
    const auto one = overlay_pixels();  // drawn while the list was empty: "FPS: 0"
    frame_presented_at(5s);
    const auto again = overlay_pixels();  // the list held only the last present: "FPS: 1"
    frame_presented_at(5s + 10ms);
    const auto two = overlay_pixels();  // "FPS: 1" again
    EXPECT_NE(one, again);
    EXPECT_EQ(again, two);
}

TEST_F(MainLoopTest, CursorFollowsTheHandRequestOfThisFrame) {
    hooks_.ask_for_hand = true;
    frame_presented_at(0ms);
    EXPECT_EQ(loop_->last_cursor(), MainLoop::CursorChoice::Hand);
    hooks_.ask_for_hand = false;
    frame_presented_at(10ms);
    EXPECT_EQ(loop_->last_cursor(), MainLoop::CursorChoice::Arrow);
}

// ------------------------------------------------ pacing without vertical sync

TEST_F(MainLoopTest, PacedLoopSleepsUntilOneIntervalAfterThePreviousPresent) {
    std::vector<std::chrono::nanoseconds> sleeps;
    MainLoop::Pacing pacing;
    pacing.min_interval = 16'666'666ns;
    pacing.sleep = [&](std::chrono::nanoseconds d) {
        sleeps.push_back(d);
        now_ += d;
    };
    loop_->set_pacing(pacing);

    frame_presented_at(0ms);  // nothing to wait for before the first present
    EXPECT_TRUE(sleeps.empty());
    frame_presented_at(4ms);  // early: waits out the rest of the interval
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 12'666'666ns);
    EXPECT_EQ(loop_->frame_times().back(), start_ + 16'666'666ns);
    frame_presented_at(40ms);  // late: no wait
    frame_presented_at(40ms + 16'666'666ns);  // exactly due: no wait
    EXPECT_EQ(sleeps.size(), 1u);
    // The frame time then measures the paced gap.
    frame_presented_at(40ms + 20'000'000ns);
    EXPECT_EQ(loop_->state().dt, 0.016666666f);
    EXPECT_EQ(sleeps.size(), 2u);
}

TEST_F(MainLoopTest, UnpacedLoopNeverSleeps) {
    int sleeps = 0;
    MainLoop::Pacing pacing;  // no interval
    pacing.sleep = [&](std::chrono::nanoseconds) { ++sleeps; };
    loop_->set_pacing(pacing);
    frame_presented_at(0ms);
    frame_presented_at(1ms);
    frame_presented_at(2ms);
    EXPECT_EQ(sleeps, 0);
}

TEST(MainLoopPacing, RefreshIntervalFallsBackToSixtyHertz) {
    const std::pair<int, std::chrono::nanoseconds> cases[] = {
        {60, 16'666'666ns}, {144, 6'944'444ns}, {75, 13'333'333ns}, {0, 16'666'666ns}, {-1, 16'666'666ns}};
    for (const auto& [hertz, interval] : cases) EXPECT_EQ(refresh_interval(hertz), interval) << hertz << " Hz";
}

TEST(MainLoopPacing, RendererWithoutVerticalSyncOrDisplayIsPacedAtSixtyHertz) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    const MainLoop::Pacing pacing = pacing_for(renderer);
    ASSERT_TRUE(pacing.min_interval.has_value());
    EXPECT_EQ(*pacing.min_interval, 16'666'666ns);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// The title a hook sets reaches the window after the frame, and only a
// change is handed to SDL.
TEST(MainLoopTitle, TheWindowShowsTheTitleTheHooksSet) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("Tolvane", 0, 0, 320, 200, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    {
        auto text = TextPainter::create(renderer);
        auto tiles = TilePainter::create(renderer);
        ASSERT_TRUE(text.ok() && tiles.ok());
        struct TitleHooks : FrameHooks {
            void draw_game(Frame& frame) override { frame.loop.title = next; }
            std::string next = "Tolvane";
        } hooks;
        MainLoop loop(renderer, text.value(), tiles.value(), nullptr, nullptr, hooks, MainLoop::Instant{});
        for (const char* title : {"Tolvane replay: action 0 of 7", "Tolvane replay: action 1 of 7", "Tolvane"}) {
            hooks.next = title;
            ASSERT_EQ(loop.run_frame(), MainLoop::FrameEnd::Continue);
            EXPECT_STREQ(SDL_GetWindowTitle(window), title);
        }
        // Set behind the loop's back: the loop hands only changes over.
        SDL_SetWindowTitle(window, "elsewhere");
        (void)loop.run_frame();
        EXPECT_STREQ(SDL_GetWindowTitle(window), "elsewhere");
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace main_loop_test
}  // namespace tolvane::presentation
