#pragma once
// What the main loop does for the running game: it owns the current run, turns
// key presses into player actions and commands, advances the animations, lets
// the player climb down the rope, steers the camera to the player's room,
// keeps the selection, and draws the world and then the screens over it.
//
// The frame keeps the dungeon by value and replaces it whole for a new run or
// a quickload; everything else it holds (camera, selection, screen state, the
// leaderboard client) outlives runs, as the player expects of the window.
//
// While a recorded run is being watched (launched with a record, or Watch on
// the table) the replay viewer takes the keys and the drawing instead; the
// live run waits untouched behind it until the viewer is left or takes over.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "leaderboard/client.hpp"
#include "base/background_job.hpp"
#include "presentation/platform/frame_hooks.hpp"
#include "presentation/screens/game_screens.hpp"
#include "presentation/platform/key_bindings.hpp"
#include "presentation/screens/key_help.hpp"
#include "presentation/screens/leaderboard_screens.hpp"
#include "presentation/screens/notice.hpp"
#include "presentation/screens/status_line.hpp"
#include "presentation/modes/replay_viewer.hpp"
#include "presentation/modes/travel.hpp"
#include "view/camera.hpp"
#include "view/run_animation.hpp"
#include "world/dungeon.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

class GameFrame : public FrameHooks {
public:
    // The first run is made from `first_seed` when one is given (a chosen or
    // daily seed), otherwise from the start instant. `first_run`, when given,
    // is that run made beforehand (make_first_run during start-up), and is
    // taken as it is. A chosen seed makes its runs seeded for the leaderboard
    // (see LeaderboardClient::choose_seed); `daily` says it is the day's seed.
    explicit GameFrame(std::optional<std::uint64_t> first_seed = std::nullopt,
                       std::optional<Dungeon> first_run = std::nullopt, bool daily = false);

    // The first run: from `first_seed` when given, otherwise from the
    // sub-second part, in nanoseconds, of the time elapsed since
    // `start_instant`, read now. Needs nothing of the frame; start-up makes
    // it on a thread of its own while SDL starts.
    static Dungeon make_first_run(std::optional<std::uint64_t> first_seed,
                                  std::chrono::steady_clock::time_point start_instant);

    void setup(Frame& frame) override;
    void prepare(Frame& frame) override;
    void key_pressed(Frame& frame, SDL_Keycode key) override;
    void draw_game(Frame& frame) override;
    void draw_leaderboard(Frame& frame) override;
    // Keeps a run still going in the autosave file, when one is set.
    void leave(Frame& frame) override;

    Dungeon& dungeon() { return dungeon_; }
    const Dungeon& dungeon() const { return dungeon_; }
    // How the run is being shown: the fighters' poses and the level's scene.
    RunAnimation& animation() { return animation_; }
    const Camera& camera() const { return camera_; }
    // Puts the view somewhere; the following frames steer it back to the player's room.
    void set_camera(Camera camera) {
        camera_ = camera;
        camera_jump_ = false;
    }
    const Camera& camera_target() const { return camera_target_; }
    const std::vector<std::uint64_t>& targets() const { return targets_; }
    const std::optional<std::uint64_t>& selected_target() const { return selected_; }
    void select_target(std::optional<std::uint64_t> id) { selected_ = id; }

    // The quicksave slot; the working directory's "tolvane-quicksave.bin" unless
    // changed (tests point it into a temporary directory).
    void set_quicksave_path(std::filesystem::path path) { quicksave_path_ = std::move(path); }
    const std::filesystem::path& quicksave_path() const { return quicksave_path_; }

    // Where a run still going is kept when the game is left; nothing is kept
    // unless one is set (the program sets "tolvane-autosave.bin").
    void set_autosave_path(std::filesystem::path path) { autosave_path_ = std::move(path); }
    // The first run is the one kept last time: the player is told so, and the
    // file goes once that run ends or a new run replaces it.
    void announce_resumed();

    // The keys in effect; the defaults unless changed.
    void set_key_bindings(KeyBindings bindings);
    const KeyBindings& key_bindings() const { return bindings_; }
    // The key panel's rows for the keys in effect.
    const std::vector<KeyRow>& key_rows() const { return key_rows_; }

    // The short line shown over the game.
    Notice& notice() { return notice_; }
    const Notice& notice() const { return notice_; }

    leaderboard::LeaderboardClient& leaderboard_client() { return client_; }
    const Travel& travel() const { return travel_; }
    const KeyHelp& key_help() const { return key_help_; }
    LeaderboardScreens& leaderboard_screens() { return leaderboard_screens_; }

    // Where leaving the replay viewer goes.
    enum class ViewerExit { EndProgram, BackToTable };
    // Shows the record in the replay viewer instead of the game until the
    // viewer is left (Escape) or the run is taken over (Enter).
    void open_viewer(const DungeonSave& save, ViewerExit exit);
    ReplayViewer* viewer() { return viewer_.get(); }
    // Whether a Watch fetch is on its way.
    bool watch_fetching() const { return watch_fetch_.active(); }

private:
    // Replaces the run with a new dungeon from the loop's next seed.
    void new_run(const Frame& frame);
    // What follows any replacement of the run by a new one.
    void after_new_run();
    void key_action(Frame& frame, KeyAction action, SDL_Keycode key);
    void carry_out(const ScreenIntents& intents, Frame& frame);
    void forget_ended_autosave();
    void move_player(PlayerAction action);
    void cycle_selection();
    void pick_target(const InputState& input);
    void steer_camera(const Frame& frame);
    void draw_world(Frame& frame);
    void follow_travel(const Frame& frame);
    void viewer_key_pressed(Frame& frame, SDL_Keycode key);
    void start_watch(const leaderboard::LeaderboardEntry& row, std::uint64_t occurrence);
    void poll_watch(Frame& frame);

    // What a Watch fetch came to: the viewer ready to show, or the line to show instead.
    struct WatchFetch {
        std::unique_ptr<ReplayViewer> viewer;
        std::string message;
    };

    std::optional<std::uint64_t> first_seed_;
    std::optional<Dungeon> first_run_;  // made beforehand; taken by setup
    Dungeon dungeon_;
    RunAnimation animation_;
    TurnEvents events_;
    Camera camera_;
    Camera camera_target_;
    bool camera_jump_ = false;  // the next frame puts the camera straight on the player's room
    std::vector<std::uint64_t> targets_;
    std::optional<std::uint64_t> selected_;
    std::filesystem::path quicksave_path_;
    leaderboard::LeaderboardClient client_;
    GameScreens game_screens_;
    LeaderboardScreens leaderboard_screens_;
    Travel travel_;
    bool travel_saw_debug_overlay_ = false;  // F3 reaches no hook; its effect shows it was pressed
    KeyHelp key_help_;
    std::unique_ptr<ReplayViewer> viewer_;
    ViewerExit viewer_exit_ = ViewerExit::EndProgram;
    BackgroundJob<WatchFetch> watch_fetch_;
    KeyBindings bindings_ = KeyBindings::defaults();
    std::vector<std::string> key_row_texts_;
    std::vector<KeyRow> key_rows_;
    std::vector<std::string> viewer_key_row_texts_;
    std::vector<KeyRow> viewer_key_rows_;
    Notice notice_;
    StatusLine status_line_;
    std::optional<std::filesystem::path> autosave_path_;
    bool autosave_resumed_ = false;   // the file holds the run being played
    float new_run_confirm_left_ = 0;  // seconds in which a second press starts a new run
    bool travel_fresh_ = false;       // a walk started and has not made its first move
};

// Takes the keys of the first key file of `places` that exists (see
// key_bindings.hpp) and reports every ignored line, and a file that cannot be
// read, on standard error and in the game's notice.
void apply_key_file(GameFrame& game, std::span<const std::filesystem::path> places);

}  // namespace tolvane::presentation
