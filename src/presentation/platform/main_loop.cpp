/*
 * Drives the game frame by frame: each pass measures the frame time, reads the output size, drains
 * SDL's event queue into the input state, has the hooks draw, and then brings cursor, title and
 * fullscreen up to date before the present. The loop state and the input live in the loop and go
 * to the hooks in a Frame. The recorded instants of past presents feed the next frame time, the
 * wait before an early present and the frame rate of the overlay. The functions at the end choose
 * the UI scale and the pacing.
 */
#include "presentation/platform/main_loop.hpp"
#include "presentation/paint/palette.hpp"

#include <array>
#include <string>
#include <string_view>
#include <thread>

#include "presentation/platform/render_state.hpp"
#include "presentation/paint/text_painter.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {

namespace {

// In seconds, about one frame at 60 Hz. It stands in while fewer than two presents are recorded,
// which also happens after a gap of more than a second.
constexpr float kFirstFrameTime = 0.01667f;

// Only the main keyboard's digits; the keypad has keycodes of its own.
std::optional<std::size_t> digit_index(SDL_Keycode key) {
    // SDL's codes for 1 to 9 are consecutive, so key 1 gives index 0 and key 9 gives 8, within the
    // nine entries of pressed_with_text_. Key 0 has no index.
    if (key >= SDLK_1 && key <= SDLK_9) return static_cast<std::size_t>(key - SDLK_1);
    return std::nullopt;
}

}  // namespace

// Renderer, painters, cursors and hooks are only borrowed, so they must outlive the loop.
MainLoop::MainLoop(SDL_Renderer* renderer, TextPainter& text, TilePainter& tiles, SDL_Cursor* arrow,
                   SDL_Cursor* hand, FrameHooks& hooks, Instant start_instant, Clock clock)
    : renderer_(renderer),
      text_(text),
      tiles_(tiles),
      arrow_(arrow),
      hand_(hand),
      hooks_(hooks),
      clock_(std::move(clock)) {
    state_.start_instant = start_instant;
    // A second of frames at the usual refresh rates fits without growing.
    frame_times_.reserve(256);
}

void MainLoop::run() {
    setup();
    while (run_frame() == FrameEnd::Continue) {
    }
}

void MainLoop::setup() {
    // The loop has not yet measured anything here: dt, width and height are first written by
    // run_frame.
    Frame frame{renderer_, text_, tiles_, input_, state_};
    hooks_.setup(frame);
}

MainLoop::FrameEnd MainLoop::run_frame() {
    Frame frame{renderer_, text_, tiles_, input_, state_};

    state_.dt = frame_time();
    update_output_size();
    // Runs before the reset, so the hooks still meet the input as the previous frame left it. The
    // reset in turn must precede handle_events, which would otherwise have its new input wiped.
    hooks_.prepare(frame);
    input_.reset_frame_fields();
    // The frame time in nanoseconds, so it varies with timing: 0.01667 s gives about 16,670,000.
    state_.next_seed = saturating_cast<std::uint64_t>(state_.dt * 1e9f);

    if (!handle_events(frame)) {
        hooks_.leave(frame);
        return FrameEnd::Quit;
    }

    set_draw_colour(renderer_, 51, 51, 51, 255);
    clear_frame(renderer_);

    if (state_.leaderboard_mode) {
        hooks_.draw_leaderboard(frame);
    } else {
        hooks_.draw_game(frame);
    }
    if (state_.debug_overlay) draw_help_overlay();

    // Done after drawing, so that a cursor, title or fullscreen change made during this frame
    // shows in the same pass.
    set_cursor();
    show_title();
    apply_fullscreen();
    wait_for_frame_interval();
    SDL_RenderPresent(renderer_);
    // The clock is read after the present returns, so time spent blocked on vertical sync counts
    // towards the next dt.
    record_present(clock_());

    // Looked at only after the present, so the frame in which the request is made is still shown.
    if (!state_.quit_requested) return FrameEnd::Continue;
    hooks_.leave(frame);
    return FrameEnd::Quit;
}

void MainLoop::apply_fullscreen() {
    if (state_.fullscreen == shown_fullscreen_) return;
    shown_fullscreen_ = state_.fullscreen;
    // Desktop fullscreen: the window covers its display at the display's own
    // mode, so nothing is switched and the layout just gets larger.
    if (SDL_Window* window = SDL_RenderGetWindow(renderer_)) {
        if (SDL_SetWindowFullscreen(window, shown_fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            // Both flags go back together: after a refused switch to fullscreen both are false, so
            // the next frame sees no difference and does not try again.
            state_.fullscreen = shown_fullscreen_ = !shown_fullscreen_;
        }
    }
}

void MainLoop::show_title() {
    if (state_.title == shown_title_) return;
    shown_title_ = state_.title;
    // A renderer that draws into a surface of its own has no window to name.
    if (SDL_Window* window = SDL_RenderGetWindow(renderer_)) SDL_SetWindowTitle(window, shown_title_.c_str());
}

float MainLoop::frame_time() const {
    if (frame_times_.size() < 2) return kFirstFrameTime;
    // The time between the last two presents, at most one second because record_present drops
    // older ones.
    const auto elapsed = frame_times_[frame_times_.size() - 1] - frame_times_[frame_times_.size() - 2];
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

void MainLoop::update_output_size() {
    const SDL_Point size = output_size(renderer_);
    // With a UI scale the renderer scales everything drawn; the game lays
    // out in the smaller logical size.
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    SDL_RenderGetScale(renderer_, &scale_x, &scale_y);
    // Fractions are cut off and anything below 1 becomes 1, which also keeps the divisions below
    // from dividing by zero. An output 1600 pixels wide at scale 2 gives a width of 800.
    const int sx = scale_x >= 1.0f ? static_cast<int>(scale_x) : 1;
    const int sy = scale_y >= 1.0f ? static_cast<int>(scale_y) : 1;
    state_.width = static_cast<std::uint32_t>(size.x / sx);
    state_.height = static_cast<std::uint32_t>(size.y / sy);
}

bool MainLoop::handle_events(Frame& frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                return false;
            case SDL_KEYDOWN:
                // Set on each key press and emptied by a key that is no digit, so that text from a
                // letter key is not put down to an earlier digit.
                pressed_digit_ = digit_index(event.key.keysym.sym);
                // Repeats count as presses; modifiers are not looked at but
                // for Alt+Enter, which toggles fullscreen and is no Enter.
                if (event.key.keysym.sym == SDLK_F3) {
                    state_.debug_overlay = !state_.debug_overlay;
                } else if ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
                           (event.key.keysym.mod & KMOD_ALT) != 0) {
                    if (event.key.repeat == 0) state_.fullscreen = !state_.fullscreen;
                } else {
                    hooks_.key_pressed(frame, event.key.keysym.sym);
                }
                break;
            case SDL_KEYUP: {
                pressed_digit_.reset();
                const auto digit = digit_index(event.key.keysym.sym);
                if (!digit) break;
                const std::size_t n = *digit;
                // Taken and cleared even if the release is swallowed below, so the next press of
                // this key starts afresh.
                const bool typed = pressed_with_text_[n];
                pressed_with_text_[n] = false;
                // Drops one release only; the mark is cleared with it and the following release
                // counts again.
                if (input_.swallowed_releases[n]) {
                    input_.swallowed_releases[n] = false;
                    break;
                }
                // A number key takes effect on release. Pressing and releasing 3 with text in
                // between sets entry 2 both here and in typing_releases.
                input_.number_keys[n] = true;
                input_.typing_releases[n] = typed;
                break;
            }
            case SDL_TEXTINPUT:
                input_.text_input.assign(event.text.text);
                input_.text_key = pressed_digit_;
                if (pressed_digit_) pressed_with_text_[*pressed_digit_] = true;
                // One press accounts for one text event; a repeat sets the digit again through its
                // own key event.
                pressed_digit_.reset();
                break;
            case SDL_MOUSEMOTION:
                input_.mouse_x = event.motion.x;
                input_.mouse_y = event.motion.y;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) input_.left_down = true;
                if (event.button.button == SDL_BUTTON_RIGHT) input_.right_down = true;
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    input_.left_down = false;
                    // A click counts on release, so a press and release within one frame is still
                    // noticed.
                    input_.left_clicked = true;
                }
                if (event.button.button == SDL_BUTTON_RIGHT) {
                    input_.right_down = false;
                    input_.right_clicked = true;
                }
                break;
            case SDL_MOUSEWHEEL:
                // A flipped wheel reports the opposite sign, so -1 becomes 1 here and both
                // settings scroll alike.
                input_.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                break;
            default:
                // Window size changes need nothing: the output size is read every frame.
                break;
        }
    }
    return true;
}

void MainLoop::draw_help_overlay() {
    const std::array<TextSegment, 3> segments{
        TextSegment{"Tolvane\n", 28.0f, Face::Regular, palette::kHelpColour},
        TextSegment{"R to regenerate dungeon\nF5 to quicksave in working directory\n"
                    "F9 to load quicksave from working directory\nFPS: ",
                    18.0f, Face::Regular, palette::kHelpColour},
        // The presents of the last second: the frame rate.
        TextSegment{std::to_string(frame_times_.size()), 18.0f, Face::Regular, palette::kHelpColour},
    };
    TextLayout layout;  // (0, 0), unbounded, left and top
    (void)text_.draw_text(renderer_, segments, layout);
}

void MainLoop::set_cursor() {
    last_cursor_ = input_.wants_hand_cursor ? CursorChoice::Hand : CursorChoice::Arrow;
    SDL_Cursor* cursor = last_cursor_ == CursorChoice::Hand ? hand_ : arrow_;
    // SDL_SetCursor(nullptr) would only redraw the current cursor; skip it.
    if (cursor != nullptr) SDL_SetCursor(cursor);
}

void MainLoop::sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

void MainLoop::wait_for_frame_interval() {
    if (!pacing_.min_interval || frame_times_.empty()) return;
    // Counted from the actual last present, so a late frame is not made up for. At 60 Hz, a frame
    // ready 10 ms after that present sleeps about 6.67 ms.
    const Instant due = frame_times_.back() + *pacing_.min_interval;
    const Instant now = clock_();
    if (now < due) pacing_.sleep(std::chrono::duration_cast<std::chrono::nanoseconds>(due - now));
}

void MainLoop::record_present(Instant presented) {
    frame_times_.push_back(presented);
    // Presents at 0.0, 0.5 and 1.2 s leave the last two, as the first is 1.2 s old. The new
    // instant has age zero, so the list is never empty afterwards.
    std::size_t stale = 0;
    while (stale < frame_times_.size() && presented - frame_times_[stale] > std::chrono::seconds(1)) ++stale;
    frame_times_.erase(frame_times_.begin(), frame_times_.begin() + static_cast<std::ptrdiff_t>(stale));
}

int ui_scale_for(const char* setting, float diagonal_dpi) {
    // Any other setting, such as "4", falls through to the DPI.
    if (setting != nullptr) {
        const std::string_view value(setting);
        if (value == "1") return 1;
        if (value == "2") return 2;
        if (value == "3") return 3;
    }
    if (diagonal_dpi >= 288.0f) return 3;
    if (diagonal_dpi >= 192.0f) return 2;
    return 1;
}

std::chrono::nanoseconds refresh_interval(int hertz) {
    constexpr int kUnknownRefresh = 60;
    // Integer division rounds down: 60 Hz gives 16,666,666 ns and 144 Hz gives 6,944,444 ns.
    return std::chrono::nanoseconds(1'000'000'000 / (hertz > 0 ? hertz : kUnknownRefresh));
}

MainLoop::Pacing pacing_for(SDL_Renderer* renderer) {
    // The software renderer reports vertical sync as granted, yet its present
    // only copies the frame to the window and returns at once.
    SDL_RendererInfo info{};
    // If the renderer's info cannot be read, vertical sync is not assumed and the interval below
    // applies.
    if (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
        (info.flags & SDL_RENDERER_SOFTWARE) == 0) {
        return {};
    }
    // Stays 0 when there is no window, display or mode to ask, which refresh_interval turns into
    // 60 Hz.
    int hertz = 0;
    if (SDL_Window* window = SDL_RenderGetWindow(renderer); window != nullptr) {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hertz = mode.refresh_rate;
    }
    MainLoop::Pacing pacing;
    pacing.min_interval = refresh_interval(hertz);
    return pacing;
}

}  // namespace tolvane::presentation
