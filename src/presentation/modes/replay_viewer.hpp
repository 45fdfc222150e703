#pragma once
// Watching a recorded run with the game's own drawing: the world with its
// animations, the treasure counter, the log as it stood after the shown
// action and the selected fighter's details, under a timeline bar that shows
// where in the run the view stands and seeks where it is clicked.
//
// The viewer only reads the record: it performs no action of its own on a
// live run and writes no file. What it shows is always the timeline's dungeon
// after N of the record's M actions; playing moves N forward at a chosen
// speed, one action at a time so that every turn's events animate.
#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "presentation/platform/frame_hooks.hpp"
#include "presentation/screens/game_screens.hpp"
#include "presentation/screens/key_help.hpp"
#include "view/camera.hpp"
#include "view/run_animation.hpp"
#include "world/replay_timeline.hpp"
#include "world/run_record.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// The playback speeds, in actions per second, that + and - step through.
inline constexpr std::array<std::uint32_t, 7> kReplaySpeeds{1, 2, 5, 10, 20, 50, 200};

// The timeline bar's box for a renderer output of the given width: along the
// top, right of the treasure counter.
SDL_Rect timeline_bar_rect(std::int32_t width);

// The window title while the viewer shows `position` of `count` actions.
std::string replay_title(std::size_t position, std::size_t count);

class ReplayViewer {
public:
    // What a key press asks of the frame that holds the viewer.
    enum class KeyOutcome { Stay, Leave, TakeOver };

    // Replays the record once to build the timeline; the view starts paused
    // at action 0.
    explicit ReplayViewer(const DungeonSave& save);

    KeyOutcome key_pressed(SDL_Keycode key);

    // One frame: plays on by the frame time at the current speed, seeks on a
    // click in the timeline bar, then draws the world, the panels, the bar and
    // (when shown) the key panel, and sets the window title in the loop state.
    void draw(Frame& frame);

    // Moves the view to the dungeon after `n` actions (the end, past it) and pauses.
    void seek(std::size_t n);

    const ReplayTimeline& timeline() const { return timeline_; }
    const Dungeon& dungeon() const { return timeline_.dungeon(); }
    std::size_t position() const { return timeline_.position(); }
    std::size_t action_count() const { return timeline_.action_count(); }
    bool playing() const { return playing_; }
    std::uint32_t speed() const { return kReplaySpeeds[speed_index_]; }
    const Camera& camera() const { return camera_; }
    // How the shown position is being animated: the poses and the level's scene.
    const RunAnimation& animation() const { return animation_; }
    const KeyHelp& key_help() const { return key_help_; }
    // The rows the key panel lists: viewer_key_rows() unless the player's
    // key file moved the viewer's keys. The rows must outlive the viewer.
    void show_key_rows(std::span<const KeyRow> rows) { key_rows_ = rows; }
    std::span<const KeyRow> key_rows() const { return key_rows_; }
    std::string title() const { return replay_title(position(), action_count()); }

private:
    // One action forward with its turn's events shown.
    void step_shown();
    // After a jump (a seek, a step back): every pose at rest, the camera on the player.
    void show_jump();
    void play_on(float dt);
    void steer_camera(const Frame& frame, bool jump);
    void cycle_selection();
    void draw_timeline(Frame& frame);

    ReplayTimeline timeline_;
    RunAnimation animation_;
    TurnEvents events_;
    GameScreens screens_;
    KeyHelp key_help_;
    std::span<const KeyRow> key_rows_ = viewer_key_rows();
    Camera camera_;
    Camera camera_target_;
    bool camera_jump_ = true;  // the next frame puts the camera straight on its target
    bool playing_ = false;
    std::size_t speed_index_ = 0;
    float owed_ = 0.0f;  // fractions of an action carried from frame to frame while playing
    std::optional<std::uint64_t> selected_;
};

}  // namespace tolvane::presentation
