/*
 * Drives the live run in dungeon_ from frame to frame: setup installs the first run, prepare
 * settles timers, finished background work and the target list, key presses become turns or
 * commands, and draw_game moves the run on before painting it. Turns from keys and from a
 * mouse-started walk both go through move_player, which keeps animation_ in step with the dungeon.
 * The screens do not change the run themselves but return intents, which carry_out applies. A
 * fetched recording is built on a background job and handed over in prepare, and while viewer_ is
 * set it takes the place of the game.
 */
#include "presentation/modes/game_frame.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "leaderboard/kept_run_client.hpp"
#include "presentation/paint/log_panel.hpp"
#include "presentation/modes/autosave.hpp"
#include "presentation/screens/feedback_text.hpp"
#include "presentation/screens/status_line.hpp"
#include "presentation/paint/world_view.hpp"
#include "presentation/modes/quicksave.hpp"
#include "base/diagnostics.hpp"
#include "base/fatal.hpp"
#include "view/fighter_pose.hpp"
#include "world/numeric.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane::presentation {

namespace {

// How long a first press of the new-run key waits for the second.
constexpr float kNewRunConfirmSeconds = 4.0f;
constexpr float kResumedSeconds = 8.0f;

// Not the opposite of run_in_progress: a run without any action yet is neither ended nor in
// progress.
bool run_ended(const Dungeon& dungeon) { return dungeon.player_dead() || dungeon.treasure_found(); }

}  // namespace


GameFrame::GameFrame(std::optional<std::uint64_t> first_seed, std::optional<Dungeon> first_run, bool daily)
    : first_seed_(first_seed), first_run_(std::move(first_run)), quicksave_path_(kQuicksavePath) {
    // bindings_ has its defaults from its member initialiser by now, so the rows are valid even if
    // set_key_bindings is not called.
    key_rows_ = key_rows_for(bindings_, key_row_texts_);
    viewer_key_rows_ = viewer_key_rows_for(bindings_, viewer_key_row_texts_);
    // Only first_seed marks the client's runs as seeded; a first_run passed without it, such as a
    // resumed one, does not.
    if (first_seed) client_.choose_seed(leaderboard::ChosenSeed{*first_seed, daily});
}

void GameFrame::set_key_bindings(KeyBindings bindings) {
    bindings_ = std::move(bindings);
    key_rows_ = key_rows_for(bindings_, key_row_texts_);
    viewer_key_rows_ = viewer_key_rows_for(bindings_, viewer_key_row_texts_);
    // An open viewer was given its rows when it opened, so it has to be handed the rebuilt ones.
    if (viewer_) viewer_->show_key_rows(viewer_key_rows_);
}

void GameFrame::announce_resumed() {
    // This flag is what later allows forget_ended_autosave to delete the file. The notice names
    // the first key bound to a new run, or n when none is bound.
    autosave_resumed_ = true;
    const auto keys = bindings_.keys(KeyAction::NewRun);
    notice_.show(feedback::resumed(keys.empty() ? SDLK_n : keys.front()), kResumedSeconds);
}

void GameFrame::leave(Frame&) {
    // dungeon_ stays the live run while a recording is watched, so that run is kept and not the
    // watched one. With no moves made, or after the end, nothing is written and a file already
    // there stays as it is.
    if (!autosave_path_ || !run_in_progress(dungeon_)) return;
    // The window is going: the only place left to say that the run was not
    // kept is standard error (the file's writer has logged it too).
    if (auto kept = write_autosave(dungeon_, *autosave_path_); !kept) {
        std::fprintf(stderr, "tolvane: the run could not be kept for the next start: %s\n", kept.error().c_str());
    }
}

void GameFrame::forget_ended_autosave() {
    // Without the flag the file does not belong to the run being played and must stay.
    if (!autosave_resumed_ || !autosave_path_) return;
    // Cleared before the removal is tried: prepare calls this on every frame after the run has
    // ended, and a removal that fails is thus tried and logged once, not once a frame.
    autosave_resumed_ = false;
    if (const Status removed = remove_autosave(*autosave_path_); !removed) {
        diagnostics::game().error("Could not remove {}: {}", autosave_path_->string(), removed.error());
    }
}

Dungeon GameFrame::make_first_run(std::optional<std::uint64_t> first_seed,
                                  std::chrono::steady_clock::time_point start_instant) {
    if (first_seed) return Dungeon::create(*first_seed);
    const auto elapsed = std::chrono::steady_clock::now() - start_instant;
    // The double remainder below keeps the seed between 0 and 999,999,999 even for a negative
    // count: 2,345,678,901 gives 345,678,901, and -5 gives 999,999,995.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Only the sub-second part: two launches a moment apart still differ.
    const auto seed = static_cast<std::uint64_t>(((nanoseconds % 1'000'000'000) + 1'000'000'000) % 1'000'000'000);
    return Dungeon::create(seed);
}

void GameFrame::setup(Frame& frame) {
    if (first_run_) {
        dungeon_ = std::move(*first_run_);
        // A moved-from optional still holds a value, so it is emptied by hand; otherwise a second
        // setup would take the hollow dungeon.
        first_run_.reset();
    } else {
        dungeon_ = make_first_run(first_seed_, frame.loop.start_instant);
    }
    animation_.reset(dungeon_);

    const Fighter& player = dungeon_.player();
    // A run has to start with the player inside a room. Later on this is no longer demanded:
    // prepare copes with a player who stands in none.
    const Room* room = dungeon_.current_level().room_at(player.x, player.y);
    if (room == nullptr) fatal("the player's start cell lies in no room");
    camera_target_ = view::camera_target(dungeon_.current_level(), player, camera_target_, true);
    // camera_ itself is not set here; the first steer_camera works it out from the output size
    // and, because of this flag, goes there without gliding.
    camera_jump_ = true;

    const auto took = std::chrono::steady_clock::now() - frame.loop.start_instant;
    diagnostics::game().info("Game startup took {}.",
                             std::chrono::duration<double, std::milli>(took));
}

void GameFrame::prepare(Frame& frame) {
    // A finished leaderboard exchange is taken back here, on the frame's own
    // thread, before anything of the frame reads the client.
    (void)client_.poll();
    poll_watch(frame);
    notice_.advance(frame.loop.dt);
    // Stops at exactly zero, which key_action reads as no question pending.
    new_run_confirm_left_ = std::max(new_run_confirm_left_ - frame.loop.dt, 0.0f);
    // Asked every frame, so it does not matter which turn or path ended the run.
    if (run_ended(dungeon_)) forget_ended_autosave();
    // Rebuilt each frame in the order of dungeon_.fighters, which is also the order
    // cycle_selection steps through. A player outside all rooms leaves id 0 as the sole target.
    targets_.clear();
    const Fighter& player = dungeon_.player();
    const Room* room = dungeon_.current_level().room_at(player.x, player.y);
    if (room == nullptr) {
        targets_.push_back(0);
    } else {
        for (const Fighter& fighter : dungeon_.fighters) {
            if (room->contains(fighter.x, fighter.y)) targets_.push_back(fighter.id);
        }
    }
    // A selected fighter that has left the list is deselected here. That also covers pick_target,
    // which can select a fighter outside the player's room.
    if (selected_ && std::find(targets_.begin(), targets_.end(), *selected_) == targets_.end()) {
        selected_.reset();
    }
}

void GameFrame::key_pressed(Frame& frame, SDL_Keycode key) {
    // Any key ends a walk. travel_fresh_ goes with it, or follow_travel would take the stop for a
    // walk that gave up and explain it in a notice.
    travel_.stop();
    travel_fresh_ = false;
    const std::optional<KeyAction> action = bindings_.game_action(key);
    // Fullscreen works on every screen.
    if (action == KeyAction::Fullscreen) {
        frame.loop.fullscreen = !frame.loop.fullscreen;
        return;
    }
    // Tested before the viewer, so whoever opens a viewer from the table must clear
    // leaderboard_mode, as poll_watch does.
    if (frame.loop.leaderboard_mode) {
        carry_out(leaderboard_screens_.key_pressed(frame, key, client_), frame);
        return;
    }
    if (viewer_) {
        // Keys the viewer has no use for end here and do not fall through to the game.
        if (const auto shown = viewer_key_for(bindings_, key)) viewer_key_pressed(frame, *shown);
        return;
    }
    if (action) {
        key_action(frame, *action, key);
        return;
    }
    // Reached only by keys without a game action, so binding Tab or r to an action overrides these
    // uses.
    switch (key) {
        case SDLK_TAB: cycle_selection(); break;
        case SDLK_r:
            // Starts at once, without the confirmation that KeyAction::NewRun asks for.
            if (frame.loop.debug_overlay) new_run(frame);
            break;
        default: break;
    }
}

void GameFrame::key_action(Frame& frame, KeyAction action, SDL_Keycode key) {
    switch (action) {
        case KeyAction::MoveUp: move_player(PlayerAction::up()); break;
        case KeyAction::MoveDown: move_player(PlayerAction::down()); break;
        case KeyAction::MoveLeft: move_player(PlayerAction::left()); break;
        case KeyAction::MoveRight: move_player(PlayerAction::right()); break;
        case KeyAction::KeysPanel: key_help_.toggle(); break;
        // The first press sets 4 seconds, which prepare counts down; a second press 1.5 seconds
        // later finds 2.5 left and starts the run. A run that has ended or has no moves yet is
        // replaced on the first press.
        case KeyAction::NewRun:
            // A run the player has put moves into is not thrown away by one
            // stray key: the first press asks, the second (soon after) starts.
            if (run_in_progress(dungeon_) && new_run_confirm_left_ <= 0.0f) {
                new_run_confirm_left_ = kNewRunConfirmSeconds;
                notice_.show(feedback::confirm_new_run(key), kNewRunConfirmSeconds);
            } else {
                new_run(frame);
                // Takes down the question, which may still have seconds to show.
                notice_.clear();
            }
            break;
        case KeyAction::Quicksave: {
            const Status saved = quicksave(dungeon_, quicksave_path_);
            notice_.show(saved ? std::string(feedback::kSaved) : feedback::save_failed(saved.error()));
            break;
        }
        case KeyAction::Quickload: {
            const Status loaded = quickload(dungeon_, quicksave_path_);
            // The loaded run may be on another level or far from the old position, so poses start
            // afresh and the camera jumps. After a failed load both are left alone.
            if (loaded) {
                animation_.reset(dungeon_);
                camera_jump_ = true;
            }
            notice_.show(loaded ? std::string(feedback::kLoaded) : feedback::load_failed(loaded.error()));
            break;
        }
        // Fullscreen does not get this far, since key_pressed handles it first.
        default: break;
    }
}

void GameFrame::carry_out(const ScreenIntents& intents, Frame& frame) {
    apply_intents(intents, dungeon_, client_, frame.loop);
    // A second pass for what apply_intents is not given: the confirmation time and the resumed
    // file belong to the frame.
    for (const ScreenIntent& chosen : intents) {
        if (std::holds_alternative<intent::NewRun>(chosen)) after_new_run();
    }
}

void GameFrame::open_viewer(const DungeonSave& save, ViewerExit exit) {
    // The live run stands still behind the viewer, so a walk left active would carry on once the
    // viewer closes.
    travel_.stop();
    viewer_ = std::make_unique<ReplayViewer>(save);
    viewer_->show_key_rows(viewer_key_rows_);
    viewer_exit_ = exit;
}

void GameFrame::viewer_key_pressed(Frame& frame, SDL_Keycode key) {
    // The viewer's own keys only: F5 and F9 (and every key of the game) do
    // nothing while watching, so watching never writes a file.
    switch (viewer_->key_pressed(key)) {
        case ReplayViewer::KeyOutcome::Stay: return;
        case ReplayViewer::KeyOutcome::Leave:
            if (viewer_exit_ == ViewerExit::EndProgram) {
                // viewer_ is kept, so the live game does not flash up in the frames before the
                // loop ends.
                frame.loop.quit_requested = true;
                return;
            }
            frame.loop.leaderboard_mode = true;
            break;
        case ReplayViewer::KeyOutcome::TakeOver:
            // The shown position becomes the live run, with the actions so
            // far as its history.
            dungeon_ = viewer_->dungeon();
            animation_.reset(dungeon_);
            camera_ = viewer_->camera();
            camera_jump_ = true;
            // The selected id belonged to the run just replaced.
            selected_.reset();
            break;
    }
    // Comes last because the cases above still read from the viewer.
    viewer_.reset();
    frame.loop.title = "Tolvane";
}

void GameFrame::start_watch(const leaderboard::LeaderboardEntry& row, std::uint64_t occurrence) {
    // One fetch at a time: a further request is ignored until poll_watch has taken the result of
    // the first.
    if (watch_fetch_.active()) return;
    leaderboard_screens_.set_watch_message("Fetching the recording...");
    // The job works on a copy of everything it reads, so a frame that goes
    // meanwhile leaves it nothing dangling. It also builds the viewer, whose
    // timeline replays the whole record once: a long record must not stall
    // the frames.
    watch_fetch_ = BackgroundJob<WatchFetch>::start([address = client_.address(), row, occurrence] {
        WatchFetch result;
        // There are three ways to fail: the fetch itself, no recording for the row, and bytes that
        // do not decode. Each leaves the viewer null and gives a message; success does the
        // reverse.
        auto fetched = leaderboard::fetch_kept_run(address, row, {}, occurrence);
        if (!fetched) {
            result.message = "Could not fetch the recording: " + fetched.error();
        } else if (!fetched.value()) {
            result.message = "No recording of this run.";
        } else if (auto save = decode_save(*fetched.value()); !save) {
            result.message = "The recording does not decode: " + save.error();
        } else {
            result.viewer = std::make_unique<ReplayViewer>(save.value());
        }
        return result;
    });
}

void GameFrame::poll_watch(Frame& frame) {
    auto fetched = watch_fetch_.poll();
    if (!fetched) return;
    // Set on success as well: the message is then empty and replaces the line about fetching.
    leaderboard_screens_.set_watch_message(fetched->message);
    if (!fetched->viewer) return;
    travel_.stop();
    viewer_ = std::move(fetched->viewer);
    // Given here and not in the job, so the rows match the bindings in effect now, even if they
    // changed during the fetch.
    viewer_->show_key_rows(viewer_key_rows_);
    viewer_exit_ = ViewerExit::BackToTable;
    frame.loop.leaderboard_mode = false;
}

void GameFrame::new_run(const Frame& frame) {
    dungeon_ = Dungeon::create(frame.loop.next_seed);
    animation_.reset(dungeon_);
    after_new_run();
}

void GameFrame::after_new_run() {
    // Otherwise a run started from a screen while the question was open would leave time on the
    // clock, and the next press of the key would discard the new run unasked.
    new_run_confirm_left_ = 0.0f;
    forget_ended_autosave();
}

void GameFrame::move_player(PlayerAction action) {
    // A refused action returns before anything is touched, so it costs no turn and moves no
    // animation.
    if (!action_allowed(dungeon_, action)) return;
    animation_.follow(dungeon_);
    // events_ is reused from turn to turn and emptied first, so absorb sees this turn's events
    // alone.
    events_.clear();
    // Only the turn itself: the climb down the rope waits for the step onto it
    // to be shown (see draw_game).
    dungeon_.perform(action, &events_);
    animation_.follow(dungeon_);
    animation_.absorb(events_);
    animation_.observe(dungeon_.player());
}

// Goes through the targets and then to no selection: with targets 0, 4 and 7, repeated presses
// give 0, 4, 7, none, and 0 again. A selection that is not in the list starts over at the front.
void GameFrame::cycle_selection() {
    if (targets_.empty()) {
        selected_.reset();
        return;
    }
    if (!selected_) {
        selected_ = targets_.front();
        return;
    }
    const auto it = std::find(targets_.begin(), targets_.end(), *selected_);
    if (it == targets_.end()) {
        selected_ = targets_.front();
    } else if (std::next(it) == targets_.end()) {
        selected_.reset();
    } else {
        selected_ = *std::next(it);
    }
}

void GameFrame::pick_target(const InputState& input) {
    // Cleared first, so a click that hits no sprite deselects.
    selected_.reset();
    for (std::size_t i = 0; i < dungeon_.fighters.size(); ++i) {
        const Fighter& fighter = dungeon_.fighters[i];
        // Index i pairs the fighter with its animated pose, so both lists must be in step.
        // draw_game calls this before steer_camera, so camera_ is still the one of the frame that
        // was clicked. Where sprites overlap, the earlier fighter in the list wins.
        const ScreenRect r = sprite_rect(fighter, animation_.fighter(i), camera_.x, camera_.y);
        const std::int64_t left = r.x;
        const std::int64_t top = r.y;
        // The right and bottom edges are excluded: a sprite at 100 with width 32 takes the pixels
        // 100 to 131.
        if (left <= input.mouse_x && input.mouse_x < left + r.w && top <= input.mouse_y &&
            input.mouse_y < top + r.h) {
            selected_ = fighter.id;
            return;
        }
    }
}

void GameFrame::steer_camera(const Frame& frame) {
    // Arriving on a level, a quickload and taking over a recorded run put the
    // camera straight on the player's room; otherwise it glides there.
    const bool jump = camera_jump_ || dungeon_.just_arrived;
    // The request holds for one frame; left set, it would keep the camera from ever gliding.
    camera_jump_ = false;
    camera_target_ = view::camera_target(dungeon_.current_level(), dungeon_.player(), camera_target_, jump);
    const auto width = static_cast<std::int64_t>(frame.loop.width);
    const auto height = static_cast<std::int64_t>(frame.loop.height);
    // The top edge of the log panel is the limit, so that the player's cell is not hidden behind
    // the log.
    const Camera wanted = keep_cell_above(framing(camera_target_, width, height), dungeon_.player().y,
                                          log_panel_rect(frame.loop.width, frame.loop.height).y);
    camera_ = jump ? wanted : glide(camera_, wanted, frame.loop.dt);
}

void GameFrame::draw_game(Frame& frame) {
    // Returning here keeps the live run from descending, walking or animating while a recording is
    // shown.
    if (viewer_) {
        viewer_->draw(frame);
        return;
    }
    animation_.follow(dungeon_);
    if (!animation_.player_moving()) {
        dungeon_.descend();
        // Followed again because the descent may have changed the level, and the walk and the
        // drawing below use both the run and its animation.
        animation_.follow(dungeon_);
    }
    follow_travel(frame);
    if (frame.input.left_clicked) pick_target(frame.input);
    // After the walk, so a move made in this frame begins to show in this frame.
    animation_.advance(dungeon_, frame.loop.dt);
    steer_camera(frame);
    // From here on the order is back to front: the world, the walk's marks, the status and
    // screens, then the notice and the key panel on top.
    draw_world(frame);
    travel_.draw(frame.renderer, camera_);
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    draw_key_hint(frame.renderer, frame.text, width, height);
    status_line_.draw(frame.renderer, frame.text, dungeon_, width, height);
    // An intent chosen here is carried out after the world was painted, so a new run is first seen
    // in the next frame.
    carry_out(game_screens_.draw(frame, dungeon_, selected_), frame);
    notice_.draw(frame.renderer, frame.text, width, height);
    key_help_.draw(frame.renderer, frame.text, width, height, key_rows_);
}

void GameFrame::follow_travel(const Frame& frame) {
    const InputState& input = frame.input;
    // A right click first stops the old walk here and then starts a new one below. A change of the
    // debug overlay counts as a key press.
    if (input.left_down || input.right_down || input.left_clicked || input.right_clicked ||
        frame.loop.debug_overlay != travel_saw_debug_overlay_) {
        travel_.stop();
        travel_fresh_ = false;
    }
    travel_saw_debug_overlay_ = frame.loop.debug_overlay;
    if (input.right_clicked) {
        // The view the player clicked is the one drawn last frame.
        const ViewWindow window = view_window(camera_, static_cast<std::int32_t>(frame.loop.width),
                                              static_cast<std::int32_t>(frame.loop.height));
        if (travel_.start(dungeon_, animation_.level(), window,
                          cell_under_pointer(camera_, input.mouse_x, input.mouse_y))) {
            travel_fresh_ = true;
        } else if (const auto why = feedback::travel_halt(travel_.halt()); !why.empty()) {
            notice_.show(std::string(why));
        }
    }
    // At most one move is taken per frame, and a walk started just above can make its first move
    // in the same call.
    if (const auto move = travel_.next_move(dungeon_, animation_.player_moving())) {
        travel_fresh_ = false;
        move_player(*move);
    } else if (travel_fresh_ && !travel_.active()) {
        // The walk gave up before its first move: say why, as for a click
        // that started none.
        travel_fresh_ = false;
        if (const auto why = feedback::travel_halt(travel_.halt()); !why.empty()) notice_.show(std::string(why));
    }
}

void GameFrame::draw_world(Frame& frame) {
    const WorldView view{camera_, dungeon_.level_index, frame.loop.debug_overlay, selected_};
    // Fully qualified because this member hides the free function of the same name.
    tolvane::presentation::draw_world(dungeon_.current_level(), animation_.level(), dungeon_.fighters, animation_.fighters(),
                        frame.renderer, frame.tiles, view);
}

void GameFrame::draw_leaderboard(Frame& frame) {
    const ScreenIntents intents = leaderboard_screens_.draw(frame, client_);
    for (const ScreenIntent& chosen : intents) {
        // Watch needs the frame's own background job, so it is picked out here before carry_out
        // handles the list as a whole.
        if (const auto* watch = std::get_if<intent::Watch>(&chosen)) start_watch(watch->row, watch->occurrence);
    }
    carry_out(intents, frame);
}

void apply_key_file(GameFrame& game, std::span<const std::filesystem::path> places) {
    auto loaded = load_key_file(places);
    // When the file cannot be read, the bindings in effect stay as they are.
    if (!loaded) {
        const std::string line = "Key settings not read: " + loaded.error();
        std::fprintf(stderr, "tolvane: %s\n", line.c_str());
        game.notice().add(line, kNoticeSeconds * 2);
        return;
    }
    // A bad line costs only itself: each is reported, and the bindings that were read are still
    // applied below.
    for (const KeyFileProblem& problem : loaded->problems) {
        const std::string line = describe(problem) + " (ignored)";
        std::fprintf(stderr, "tolvane: %s\n", line.c_str());
        game.notice().add(line, kNoticeSeconds * 2);
    }
    game.set_key_bindings(std::move(loaded->bindings));
}

}  // namespace tolvane::presentation
