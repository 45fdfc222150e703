#pragma once
// The frame driver: one pass of run_frame() is one frame of the game, from the
// frame time to the present. It owns the loop state and the input, and hands
// the renderer, the painters and both to the frame hooks.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "presentation/platform/frame_hooks.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// Frames are paced by the renderer's vertical sync. Where it is not in effect
// the loop can be given a shortest frame interval (the display's refresh) and
// then sleeps before a present that would come early, so that an idle game
// does not spin a core. The clock and the sleep are injected so that a test
// can run single frames with known instants, and the events come from SDL's own queue so that a test
// drives the loop with SDL_PushEvent exactly as the platform would.
class MainLoop {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Clock = std::function<Instant()>;
    using Sleep = std::function<void(std::chrono::nanoseconds)>;

    // No interval: nothing but the present paces the loop.
    struct Pacing {
        std::optional<std::chrono::nanoseconds> min_interval;
        Sleep sleep = &sleep_for;
    };

    enum class FrameEnd { Continue, Quit };
    enum class CursorChoice { Arrow, Hand };

    // The cursors may be null (a platform without system cursors); the choice
    // is still made and remembered.
    MainLoop(SDL_Renderer* renderer, TextPainter& text, TilePainter& tiles, SDL_Cursor* arrow,
             SDL_Cursor* hand, FrameHooks& hooks, Instant start_instant, Clock clock = &now);

    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The game frame's set-up, then frames until a quit event or a screen's
    // quit request.
    void run();

    // Hands the frame to the hooks' set-up; run() does this before its first frame.
    void setup();

    // One frame. Quit when a quit event was taken from the queue (the frame
    // stops there: nothing more is handled or drawn) or a hook asked the loop
    // to end; the hooks' leave() is called then.
    FrameEnd run_frame();

    void set_pacing(Pacing pacing) { pacing_ = std::move(pacing); }

    InputState& input() { return input_; }
    LoopState& state() { return state_; }
    const std::vector<Instant>& frame_times() const { return frame_times_; }
    CursorChoice last_cursor() const { return last_cursor_; }

private:
    static Instant now() { return std::chrono::steady_clock::now(); }
    static void sleep_for(std::chrono::nanoseconds duration);

    float frame_time() const;
    void update_output_size();
    // False when a quit event ended the frame.
    bool handle_events(Frame& frame);
    void draw_help_overlay();
    void set_cursor();
    void show_title();
    void apply_fullscreen();
    void wait_for_frame_interval();
    void record_present(Instant presented);

    SDL_Renderer* renderer_;
    TextPainter& text_;
    TilePainter& tiles_;
    SDL_Cursor* arrow_;
    SDL_Cursor* hand_;
    FrameHooks& hooks_;
    Clock clock_;
    Pacing pacing_;

    LoopState state_;
    InputState input_;
    std::vector<Instant> frame_times_;  // presents of the last second, oldest first
    CursorChoice last_cursor_ = CursorChoice::Arrow;
    std::string shown_title_ = "Tolvane";  // as the window was created
    bool shown_fullscreen_ = false;
    // Which digit key's press the next text-input event comes from, and which
    // held digit keys have produced text; a key press and its text arrive as
    // two events, one right after the other.
    std::optional<std::size_t> pressed_digit_;
    std::array<bool, 9> pressed_with_text_{};
};

// The UI scale: TOLVANE_UI_SCALE when it is 1, 2 or 3 (`setting`, null when
// unset), else from the display's diagonal DPI (0 when unknown): 2 from 192,
// 3 from 288, otherwise 1.
int ui_scale_for(const char* setting, float diagonal_dpi);

// The pacing for a renderer: none when it presents with vertical sync (never
// so for the software renderer, whatever it reports), else
// one frame per refresh of the window's display (60 Hz when the display does
// not say, or the renderer draws into a surface of its own).
MainLoop::Pacing pacing_for(SDL_Renderer* renderer);

// One refresh at `hertz`, rounded down to whole nanoseconds; 60 Hz for a rate
// of zero or less (unknown).
std::chrono::nanoseconds refresh_interval(int hertz);

}  // namespace tolvane::presentation
