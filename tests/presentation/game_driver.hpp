#pragma once
// Test fixture helper: the real game frame driven by the real main loop,
// headless. SDL runs with the dummy video driver, the frame draws with the
// software renderer into a surface, the clock advances one 60 Hz frame per
// run_frame, and input arrives as events pushed onto SDL's own queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "presentation/modes/game_frame.hpp"
#include "presentation/platform/main_loop.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/tile_painter.hpp"
#include "support/software_canvas.hpp"

namespace tolvane::testing {

class GameDriver {
public:
    static constexpr std::chrono::nanoseconds kFrame{16'666'667};

    explicit GameDriver(int width = 800, int height = 600, std::optional<std::uint64_t> first_seed = std::nullopt,
                        std::optional<world::Dungeon> first_run = std::nullopt)
        : game(first_seed, std::move(first_run)) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            ADD_FAILURE() << "SDL video: " << SDL_GetError();
            return;
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        canvas_.emplace(width, height);
        auto text = presentation::TextPainter::create(canvas_->renderer());
        auto tiles = presentation::TilePainter::create(canvas_->renderer());
        if (!text || !tiles) {
            ADD_FAILURE() << "painters: " << (text ? tiles.error() : text.error());
            return;
        }
        text_.emplace(std::move(text).value());
        tiles_.emplace(std::move(tiles).value());
        now_ = presentation::MainLoop::Instant{} + std::chrono::hours(1);
        loop_.emplace(canvas_->renderer(), *text_, *tiles_, nullptr, nullptr, game, now_, [this] { return now_; });
        loop_->setup();
    }

    ~GameDriver() {
        loop_.reset();
        tiles_.reset();
        text_.reset();
        canvas_.reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }

    GameDriver(const GameDriver&) = delete;
    GameDriver& operator=(const GameDriver&) = delete;

    bool ready() const { return loop_.has_value(); }

    // One frame of the real loop: the events pushed so far are handled in it.
    presentation::MainLoop::FrameEnd frame(std::chrono::nanoseconds length = kFrame) {
        now_ += length;
        return loop_->run_frame();
    }

    void press(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
    // Key n of the main keyboard's digits, released.
    void release_number(int n) {
        SDL_Event event{};
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        event.key.keysym.sym = SDLK_0 + n;
        SDL_PushEvent(&event);
    }
    void type(const std::string& text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, text.c_str(), sizeof event.text.text);
        SDL_PushEvent(&event);
    }
    void move_mouse(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }
    void click(int x, int y, Uint8 which = SDL_BUTTON_LEFT) {
        move_mouse(x, y);
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = which;
        event.button.state = SDL_PRESSED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        SDL_PushEvent(&event);
    }
    void quit() {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    }
    // A key of the main keyboard pressed, with the text it types, as SDL
    // reports a key press while text input is on.
    void press_typing(SDL_Keycode key, const std::string& text) {
        press(key);
        type(text);
    }
    void release(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }

    // Frames until the leaderboard exchange that Confirm started has been
    // taken back; the last of them draws the screen that follows it. False if
    // it is still running after `limit` frames.
    bool frames_until_sent(int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (i > 0 && !game.leaderboard_client().sending()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            frame();
        }
        return !game.leaderboard_client().sending();
    }

    void wheel(int amount) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = amount;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&event);
    }

    presentation::LoopState& loop() { return loop_->state(); }
    presentation::MainLoop& main_loop() { return *loop_; }
    SoftwareCanvas& canvas() { return *canvas_; }

    presentation::GameFrame game;

private:
    std::optional<SoftwareCanvas> canvas_;
    std::optional<presentation::TextPainter> text_;
    std::optional<presentation::TilePainter> tiles_;
    std::optional<presentation::MainLoop> loop_;
    presentation::MainLoop::Instant now_{};
};

}  // namespace tolvane::testing
