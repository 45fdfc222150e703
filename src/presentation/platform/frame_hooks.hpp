#pragma once
// The seam between the frame driver (main loop) and what a frame shows (the
// game frame and the screens). The loop owns everything here and hands it to
// the hooks each frame, so the game can be driven one frame at a time in tests.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

class TextPainter;
class TilePainter;

// The frame's input as the game frame, the widgets and the screens read it.
struct InputState {
    std::uint64_t button_count = 0;     // reset each frame
    std::string text_input;             // reset each frame
    std::int32_t mouse_x = 0;           // kept
    std::int32_t mouse_y = 0;           // kept
    std::int32_t wheel = 0;             // reset each frame
    bool left_down = false;             // kept
    bool right_down = false;            // kept
    bool left_clicked = false;          // reset each frame
    bool right_clicked = false;         // reset each frame
    bool wants_hand_cursor = false;     // reset each frame
    std::array<bool, 9> number_keys{};  // reset each frame; [0] is key 1

    // Digit keys also type. These let a screen that takes the typed text as
    // input keep the same key press from pressing a button as well.
    std::optional<std::size_t> text_key;        // reset each frame: the digit key (0 is key 1) whose press
                                                // produced `text_input`, if one did
    std::array<bool, 9> typing_releases{};      // reset each frame: the release ended a press that produced text
    std::array<bool, 9> swallowed_releases{};   // kept: the next release of the key is no button shortcut

    // The press of digit key `index` (0 is key 1) was taken as text: it no
    // longer counts for number_keys, whether it was released in this frame or
    // will be later.
    void swallow_number_key(std::size_t index);
    void reset_frame_fields();
};

// Loop state kept across frames that the hooks may read and change.
struct LoopState {
    std::chrono::steady_clock::time_point start_instant{};
    bool debug_overlay = false;
    bool leaderboard_mode = false;
    bool quit_requested = false;  // set by a screen ("Quit"); the loop ends after this frame
    std::string title = "Tolvane";  // the window's title; the loop shows a change after the frame
    std::uint64_t next_seed = 0;
    float dt = 0.01667f;
    std::uint32_t width = 0;   // renderer output size of this frame, in layout pixels (the output's
    std::uint32_t height = 0;  // pixels divided by the UI scale)
    bool fullscreen = false;   // wanted; the loop applies a change to the window after the frame
};

struct Frame {
    SDL_Renderer* renderer = nullptr;
    TextPainter& text;
    TilePainter& tiles;
    InputState& input;
    LoopState& loop;
};

class FrameHooks {
public:
    virtual ~FrameHooks() = default;
    virtual void setup(Frame&) {}                     // once, before the first frame
    virtual void prepare(Frame&) {}                   // start of every frame, also in leaderboard mode
    virtual void key_pressed(Frame&, SDL_Keycode) {}  // every key press but F3, in event order
    virtual void draw_game(Frame&) {}                 // leaderboard mode off: world, then game screens
    virtual void draw_leaderboard(Frame&) {}          // leaderboard mode on
    // Once, when the loop ends (the window closed, the program asked to stop,
    // or a screen's quit request): the last chance to keep anything.
    virtual void leave(Frame&) {}
};

}  // namespace tolvane::presentation
