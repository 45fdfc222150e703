/*
 * Plays a recorded run back on screen, driven by keys, clicks on a timeline bar and the frame
 * clock. The timeline owns the dungeon being shown, and the rest reads from it. Position changes
 * take one of two routes: a single step forward, which feeds the turn's events to the animation,
 * or a jump, which resets the animation and asks for a camera cut. Each frame handles a click
 * first, then playback, then selection, animation and camera, and paints last, so the picture
 * matches the position reached in that frame.
 */
#include "presentation/modes/replay_viewer.hpp"
#include "presentation/paint/palette.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/durable_file.hpp"
#include "presentation/paint/log_panel.hpp"
#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/widgets.hpp"
#include "presentation/paint/world_view.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::int32_t kTrackInset = 8;
constexpr std::int32_t kTrackHeight = 10;
// Playing never owes more than a second of actions: a long frame (a stall,
// a seek) does not turn into a burst afterwards.
constexpr float kMostOwedSeconds = 1.0f;


// The clickable strip inside the bar. Its width is kept at 1 or more because the click handling
// divides by it.
SDL_Rect track_rect(const SDL_Rect& bar) {
    return SDL_Rect{bar.x + kTrackInset, bar.y + 6, std::max(bar.w - 2 * kTrackInset, 1), kTrackHeight};
}

}  // namespace

// Starts at x 160 and ends 10 pixels short of the right edge: a width of 800 gives a bar 630 wide,
// ending at 790. Below a width of 210 the bar stays 40 wide.
SDL_Rect timeline_bar_rect(std::int32_t width) { return SDL_Rect{160, 10, std::max(width - 170, 40), 46}; }

std::string replay_title(std::size_t position, std::size_t count) {
    return fmt::format("Tolvane replay: action {} of {}", position, count);
}

ReplayViewer::ReplayViewer(const DungeonSave& save) : timeline_(save) { show_jump(); }

ReplayViewer::KeyOutcome ReplayViewer::key_pressed(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return KeyOutcome::Leave;
        case SDLK_RETURN: case SDLK_KP_ENTER: return KeyOutcome::TakeOver;
        case SDLK_SPACE:
            // At the end of the record there is nothing left to play, so space leaves the viewer
            // paused there.
            playing_ = !playing_ && position() < action_count();
            owed_ = 0.0f;
            break;
        case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS:
            speed_index_ = std::min(speed_index_ + 1, kReplaySpeeds.size() - 1);
            break;
        case SDLK_MINUS: case SDLK_KP_MINUS:
            if (speed_index_ > 0) --speed_index_;
            break;
        case SDLK_RIGHT:
            playing_ = false;
            // Forward goes through the animated step, while left below is shown as a jump, with no
            // events to animate.
            if (position() < action_count()) step_shown();
            break;
        case SDLK_LEFT:
            playing_ = false;
            if (position() > 0) {
                timeline_.step_back();
                show_jump();
            }
            break;
        case SDLK_HOME: seek(0); break;
        case SDLK_END: seek(action_count()); break;
        case SDLK_TAB: cycle_selection(); break;
        case SDLK_F1: key_help_.toggle(); break;
        default: break;
    }
    return KeyOutcome::Stay;
}

void ReplayViewer::seek(std::size_t n) {
    playing_ = false;
    timeline_.seek(n);
    show_jump();
}

// Callers check that an action remains before calling this. The level index is read before the
// step, since afterwards the timeline's dungeon is already the new one.
void ReplayViewer::step_shown() {
    const std::uint64_t level = dungeon().level_index;
    animation_.follow(dungeon());
    // Emptied first so that the buffer holds this step's events alone when the animation absorbs
    // them.
    events_.clear();
    timeline_.step_forward(&events_);
    animation_.follow(dungeon());
    // A climb down the rope starts the new level afresh; the old level's
    // events have nothing left to show there.
    if (dungeon().level_index == level) {
        animation_.absorb(events_);
    } else {
        camera_jump_ = true;
    }
    animation_.observe(dungeon().player());
}

void ReplayViewer::show_jump() {
    animation_.reset(dungeon());
    camera_jump_ = true;
    // Drops the fraction earned before the jump, so that playback resumed later starts with a full
    // wait.
    owed_ = 0.0f;
}

// Turns frame time into whole actions and carries the remainder. At 5 actions a second, a frame of
// 0.1 s earns 0.5, so an action happens every second frame; at 200 a second, a frame of 0.016 s
// earns 3.2, so three run and 0.2 is kept. A negative frame time counts as zero.
void ReplayViewer::play_on(float dt) {
    if (!playing_) return;
    const auto rate = static_cast<float>(speed());
    owed_ = std::min(owed_ + std::max(dt, 0.0f) * rate, rate * kMostOwedSeconds);
    while (owed_ >= 1.0f && position() < action_count()) {
        step_shown();
        owed_ -= 1.0f;
    }
    // Also catches playback that used up the record in the loop above, so the bar reads as paused
    // in the same frame.
    if (position() >= action_count()) {
        playing_ = false;
        owed_ = 0.0f;
    }
}

// Tab walks through the fighters in the player's room in the order the dungeon lists them, then to
// no selection, then to the first again. With ids 1, 4 and 7 in the room, the sequence is 1, 4, 7,
// none, 1. Outside a room the player is the sole target.
void ReplayViewer::cycle_selection() {
    const Dungeon& d = dungeon();
    std::vector<std::uint64_t> targets;
    const Fighter& player = d.player();
    if (const Room* room = d.current_level().room_at(player.x, player.y)) {
        for (const Fighter& fighter : d.fighters) {
            if (room->contains(fighter.x, fighter.y)) targets.push_back(fighter.id);
        }
    } else {
        targets.push_back(player.id);
    }
    const auto it = selected_ ? std::find(targets.begin(), targets.end(), *selected_) : targets.end();
    // A selected fighter that is not among the targets, for example in another room, restarts the
    // cycle at the first one.
    if (!selected_ || it == targets.end()) {
        selected_ = targets.empty() ? std::nullopt : std::optional<std::uint64_t>(targets.front());
    } else if (std::next(it) == targets.end()) {
        selected_.reset();
    } else {
        selected_ = *std::next(it);
    }
}

void ReplayViewer::steer_camera(const Frame& frame, bool jump) {
    // The previous target is passed back in, so this member must persist between frames.
    camera_target_ = view::camera_target(dungeon().current_level(), dungeon().player(), camera_target_, jump);
    const auto width = static_cast<std::int64_t>(frame.loop.width);
    const auto height = static_cast<std::int64_t>(frame.loop.height);
    // The same framing and glide as the game.
    const Camera wanted = keep_cell_above(framing(camera_target_, width, height), dungeon().player().y,
                                          log_panel_rect(frame.loop.width, frame.loop.height).y);
    camera_ = jump ? wanted : glide(camera_, wanted, frame.loop.dt);
}

void ReplayViewer::draw(Frame& frame) {
    const auto width = static_cast<std::int32_t>(frame.loop.width);
    const auto height = static_cast<std::int32_t>(frame.loop.height);
    const InputState& input = frame.input;
    const SDL_Rect bar = timeline_bar_rect(width);
    if (input.left_clicked && point_in_rect(bar, input.mouse_x, input.mouse_y)) {
        const SDL_Rect track = track_rect(bar);
        const std::int64_t offset = std::clamp<std::int64_t>(std::int64_t{input.mouse_x} - track.x, 0, track.w);
        // Adding half the track width before dividing rounds to the nearest action. With a track
        // of 614 and 10 actions, an offset of 30 gives 607 / 614 = 0 and an offset of 31 gives 617
        // / 614 = 1. Clicks on the bar beside the track were clamped to its ends above.
        const auto count = static_cast<std::int64_t>(action_count());
        // To the nearest action: a click on the track's right end is the end.
        seek(static_cast<std::size_t>((offset * count + track.w / 2) / track.w));
    }
    play_on(frame.loop.dt);

    // A seek or a played step may have removed the selected fighter, so the id is checked against
    // the current list before the view and the panels use it.
    if (selected_) {
        const auto& fighters = dungeon().fighters;
        const bool present = std::any_of(fighters.begin(), fighters.end(),
                                         [&](const Fighter& f) { return f.id == *selected_; });
        if (!present) selected_.reset();
    }

    animation_.advance(dungeon(), frame.loop.dt);
    steer_camera(frame, camera_jump_ || dungeon().just_arrived);
    // Cleared after the camera has used it, so a jump requested by a key between frames lasts
    // until the next draw.
    camera_jump_ = false;
    const WorldView view{camera_, dungeon().level_index, frame.loop.debug_overlay, selected_};
    draw_world(dungeon().current_level(), animation_.level(), dungeon().fighters, animation_.fighters(),
               frame.renderer, frame.tiles, view);
    // The panels' buttons (a new run, a submission, a stat) belong to a live
    // run: a recording shows the panels without them, so nothing is chosen.
    screens_.draw(frame, dungeon(), selected_, GameScreens::Buttons::Hidden);
    draw_timeline(frame);
    key_help_.draw(frame.renderer, frame.text, width, height, key_rows_);
    frame.loop.title = title();
}

void ReplayViewer::draw_timeline(Frame& frame) {
    const SDL_Rect bar = timeline_bar_rect(static_cast<std::int32_t>(frame.loop.width));
    fill_rect(frame.renderer, bar, palette::kPanelOpaque);
    outline_rect(frame.renderer, bar, palette::kOutline);
    const SDL_Rect track = track_rect(bar);
    fill_rect(frame.renderer, track, palette::kTrack);
    const auto count = static_cast<std::int64_t>(action_count());
    const auto at = static_cast<std::int64_t>(position());
    // An empty record counts as fully played, which also avoids dividing by zero. Otherwise the
    // length rounds down: action 3 of 12 on a track of 614 fills 153 pixels.
    const std::int32_t played = count == 0 ? track.w : static_cast<std::int32_t>(at * track.w / count);
    if (played > 0) fill_rect(frame.renderer, SDL_Rect{track.x, track.y, played, track.h}, palette::kPlayed);
    // The head is 2 pixels wide, so its left edge stops at track.w - 2 to keep it within the track
    // at the end of the run.
    fill_rect(frame.renderer, SDL_Rect{track.x + std::min(played, track.w - 2), track.y - 3, 2, track.h + 6}, palette::kHead);

    const Dungeon& d = dungeon();
    const std::string line =
        fmt::format("Action {} of {}   Depth {}   Round {}   {} at {}/s   F1: keys", position(), action_count(),
                    d.level_index + 1, d.round, playing_ ? "Playing" : "Paused", speed());
    const TextSegment segment{line, 14.0f, Face::Regular, palette::kBarText};
    TextLayout layout;
    layout.x = static_cast<float>(bar.x + kTrackInset);
    layout.y = static_cast<float>(track.y + track.h + 4);
    layout.max_width = static_cast<float>(bar.w - 2 * kTrackInset);
    // Clips the status line to the bar, and the clip must be lifted again or it would cut off
    // later drawing.
    set_clip(frame.renderer, bar);
    (void)frame.text.draw_text(frame.renderer, std::span<const TextSegment>(&segment, 1), layout);
    clear_clip(frame.renderer);
}

}  // namespace tolvane::presentation
