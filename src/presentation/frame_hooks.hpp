#pragma once
// The seam between the frame driver (main loop) and what a frame shows (the
// game frame and the screens). The loop owns everything here and hands it to
// the hooks each frame, so the game can be driven one frame at a time in tests.
#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace tolvane {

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

    void reset_frame_fields();
};

// Loop state kept across frames that the hooks may read and change.
struct LoopState {
    std::chrono::steady_clock::time_point start_instant{};
    bool debug_overlay = false;
    bool leaderboard_mode = false;
    bool quit_requested = false;  // set by a screen ("Quit"); the loop ends after this frame
    std::uint64_t next_seed = 0;
    float dt = 0.01667f;
    std::uint32_t width = 0;   // renderer output size of this frame, in pixels
    std::uint32_t height = 0;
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
};

}  // namespace tolvane
