// The viewer behind tolvane.wasm's C interface: a replay timeline of one
// record and the words of the last log line or details panel selected. It is
// plain C++ on the world, so the same file is built natively for its tests.
#include "viewer_api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frame_drawing.hpp"
#include "view/fighter_pose.hpp"
#include "view/run_animation.hpp"
#include "world/fighter.hpp"
#include "world/turn_events.hpp"
#include "world/game_log.hpp"
#include "world/localization.hpp"
#include "world/message.hpp"
#include "world/replay_timeline.hpp"
#include "world/run_record.hpp"
#include "world/word_segment.hpp"
#include "view/screen_text.hpp"

#if defined(__wasm__)
// Under wasm the marked function is exported by the quoted name, which can differ from its C
// symbol: tolvane_malloc goes out as "malloc".
#define TOLVANE_EXPORT(name) __attribute__((export_name(name)))
#else
// Natively the macro swallows its argument, so the tests link against the plain C names and
// nothing here collides with the C library's own malloc and free.
#define TOLVANE_EXPORT(name)
#endif

// One replay and what is derived from its position. The timeline holds the dungeon; whatever moves
// the timeline must also bring the animation up to date and drop the log cursor, as tolvane_seek
// and tolvane_step do.
struct TolvaneViewer {
    // The body runs after all members are built, so show_jump can already read the dungeon through
    // the timeline.
    explicit TolvaneViewer(const tolvane::world::DungeonSave& save) : timeline(save), banner(save.version) {
        show_jump();
    }

    const tolvane::world::Dungeon& dungeon() const { return timeline.dungeon(); }

    // After a jump (a seek, a step back) every pose is at rest and the next
    // frame puts the camera straight on the player, as in the desktop viewer.
    void show_jump() {
        animation.reset(dungeon());
        camera_jump = true;
    }

    // One action forward with its turn's events shown.
    void step_shown() {
        // Copied by value before the step, because dungeon() shows the new position afterwards and
        // the old level could no longer be compared.
        const std::uint64_t level = dungeon().level_index;
        animation.follow(dungeon());
        // The buffer is reused from step to step; emptied here, it cannot hand an earlier turn's
        // events to absorb.
        events.clear();
        timeline.step_forward(&events);
        animation.follow(dungeon());
        // A climb down the rope starts the new level afresh.
        if (dungeon().level_index == level) {
            // Events are absorbed only while the level stays the same. A step from level_index 2
            // to 3 skips them and has the next frame cut the camera to the player instead of
            // gliding across two unrelated maps.
            animation.absorb(events);
        } else {
            camera_jump = true;
        }
        animation.observe(dungeon().player());
    }

    tolvane::world::ReplayTimeline timeline;
    std::string banner;  // the version banner of the program that wrote the record
    tolvane::view::RunAnimation animation;
    tolvane::world::TurnEvents events;
    tolvane::web::CameraState camera;
    // Set by a jump or a change of level and cleared by tolvane_frame_prepare, so a request
    // outlives any number of steps made before the next frame.
    bool camera_jump = true;
    // Kept as an id, not an index, so that it still means the same fighter when the list changes;
    // tolvane_selected turns it back into an index.
    std::optional<std::uint64_t> selected;  // a fighter's id
    // Refilled by tolvane_frame_prepare; the pointer from tolvane_frame_ops leads into this
    // storage and must be fetched again after the next prepare.
    std::vector<tolvane::web::DrawOp> frame;
    // One list shared by log lines and details panels: selecting either replaces the other's words
    // and ends the life of text pointers handed out before.
    std::vector<tolvane::view::WordRun> segments;
    std::vector<tolvane::world::WordSegment> worded;  // a log line before its roles are the screen's
    bool segments_start_with_stamp = false;  // a log line's, not a details panel's
    // Reading the log line after line from the start walks it once instead
    // of finding each entry's time afresh.
    std::optional<tolvane::world::LogEntries::const_iterator> cursor;
    // The index of the entry the cursor stands on; meaningless while the cursor is unset.
    std::size_t cursor_index = 0;
};

namespace {

using tolvane::view::TextRole;
using tolvane::view::WordRun;

// One text for the whole module rather than a member, since a failed create leaves no viewer to
// hold it.
std::string& create_error() {
    static std::string error;
    return error;
}

const tolvane::world::Fighter* fighter_at(const TolvaneViewer* viewer, std::uint32_t index) {
    const auto& fighters = viewer->dungeon().fighters;
    return index < fighters.size() ? &fighters[index] : nullptr;
}

const WordRun* segment_at(const TolvaneViewer* viewer, std::uint32_t segment) {
    return segment < viewer->segments.size() ? &viewer->segments[segment] : nullptr;
}

// Must follow any move of the timeline: the cursor is an iterator into the log, and a changed log
// could leave it pointing at an entry that is gone.
void moved(TolvaneViewer* viewer) { viewer->cursor.reset(); }

bool fighter_with_id(const TolvaneViewer* viewer, std::uint64_t id) {
    for (const auto& fighter : viewer->dungeon().fighters) {
        if (fighter.id == id) return true;
    }
    return false;
}

// Needs index below the entry count. Reading 0, 1, 2 starts the cursor and advances it twice;
// asking for 2 again returns the same entry without moving. A leap to 7 drops the cursor and looks
// the entry up directly, as do 8 and later ones, until index 0 starts a new walk.
tolvane::world::LogEntry entry_at(TolvaneViewer* viewer, std::size_t index) {
    const tolvane::world::LogEntries& entries = viewer->dungeon().log.entries;
    if (index == 0) {
        viewer->cursor = entries.begin();
        viewer->cursor_index = 0;
    }
    if (viewer->cursor && viewer->cursor_index + 1 == index) {
        ++*viewer->cursor;
        ++viewer->cursor_index;
    }
    if (viewer->cursor && viewer->cursor_index == index) return **viewer->cursor;
    viewer->cursor.reset();
    return entries[index];
}

}  // namespace

extern "C" {

TOLVANE_EXPORT("malloc") void* tolvane_malloc(size_t size) { return std::malloc(size); }
TOLVANE_EXPORT("free") void tolvane_free(void* pointer) { std::free(pointer); }

TOLVANE_EXPORT("tolvane_viewer_create")
TolvaneViewer* tolvane_viewer_create(const uint8_t* bytes, size_t size) {
    // The span merely views the caller's bytes; they stay the caller's to free, whether decoding
    // succeeds or not.
    auto save = tolvane::world::decode_save(std::span<const std::uint8_t>(bytes, size));
    if (!save) {
        create_error() = save.error();
        return nullptr;
    }
    // A success wipes the text of an earlier failure, so a stale reason is not read as this
    // record's.
    create_error().clear();
    // The caller owns the viewer and gives it back through tolvane_viewer_free.
    return new TolvaneViewer(save.value());
}

TOLVANE_EXPORT("tolvane_create_error") const char* tolvane_create_error(void) { return create_error().c_str(); }
TOLVANE_EXPORT("tolvane_create_error_size") size_t tolvane_create_error_size(void) { return create_error().size(); }
TOLVANE_EXPORT("tolvane_record_banner") const char* tolvane_record_banner(const TolvaneViewer* viewer) {
    return viewer->banner.data();
}
TOLVANE_EXPORT("tolvane_record_banner_size") size_t tolvane_record_banner_size(const TolvaneViewer* viewer) {
    return viewer->banner.size();
}
TOLVANE_EXPORT("tolvane_version_banner") const char* tolvane_version_banner(void) {
    // Built on the first call and kept for the module's life, so the pointer handed out does not
    // expire.
    static const std::string banner = tolvane::world::version_banner();
    return banner.c_str();
}
TOLVANE_EXPORT("tolvane_version_banner_size") size_t tolvane_version_banner_size(void) {
    return std::strlen(tolvane_version_banner());
}
// Deleting null does nothing. Frame, segment and record banner pointers taken from this viewer end
// with it.
TOLVANE_EXPORT("tolvane_viewer_free") void tolvane_viewer_free(TolvaneViewer* viewer) { delete viewer; }

TOLVANE_EXPORT("tolvane_action_count") uint32_t tolvane_action_count(const TolvaneViewer* viewer) {
    return static_cast<uint32_t>(viewer->timeline.action_count());
}
TOLVANE_EXPORT("tolvane_position") uint32_t tolvane_position(const TolvaneViewer* viewer) {
    return static_cast<uint32_t>(viewer->timeline.position());
}
TOLVANE_EXPORT("tolvane_seek") void tolvane_seek(TolvaneViewer* viewer, uint32_t n) {
    viewer->timeline.seek(n);
    // Must come after the seek, because it resets the poses from the dungeon as it now stands.
    viewer->show_jump();
    moved(viewer);
}
TOLVANE_EXPORT("tolvane_step") int32_t tolvane_step(TolvaneViewer* viewer) {
    // With 3 actions, steps from positions 0, 1 and 2 return 1; at 3 this returns 0 and leaves
    // poses, events and cursor untouched.
    if (viewer->timeline.position() >= viewer->timeline.action_count()) return 0;
    viewer->step_shown();
    moved(viewer);
    return 1;
}

TOLVANE_EXPORT("tolvane_seed") uint64_t tolvane_seed(const TolvaneViewer* viewer) { return viewer->dungeon().seed; }
TOLVANE_EXPORT("tolvane_round") uint64_t tolvane_round(const TolvaneViewer* viewer) { return viewer->dungeon().round; }
TOLVANE_EXPORT("tolvane_depth") uint32_t tolvane_depth(const TolvaneViewer* viewer) {
    return static_cast<uint32_t>(viewer->dungeon().level_index);
}
TOLVANE_EXPORT("tolvane_player_health") int32_t tolvane_player_health(const TolvaneViewer* viewer) {
    return viewer->dungeon().player().health;
}
TOLVANE_EXPORT("tolvane_player_max_health") int32_t tolvane_player_max_health(const TolvaneViewer* viewer) {
    return viewer->dungeon().player().max_health;
}
TOLVANE_EXPORT("tolvane_player_dead") int32_t tolvane_player_dead(const TolvaneViewer* viewer) {
    return viewer->dungeon().player_dead() ? 1 : 0;
}
TOLVANE_EXPORT("tolvane_treasure_found") int32_t tolvane_treasure_found(const TolvaneViewer* viewer) {
    return viewer->dungeon().treasure_found() ? 1 : 0;
}
TOLVANE_EXPORT("tolvane_level_up_pending") int32_t tolvane_level_up_pending(const TolvaneViewer* viewer) {
    return viewer->dungeon().level_up_pending ? 1 : 0;
}
TOLVANE_EXPORT("tolvane_rng_state") uint64_t tolvane_rng_state(const TolvaneViewer* viewer) {
    return viewer->dungeon().rng.state;
}
TOLVANE_EXPORT("tolvane_rng_increment") uint64_t tolvane_rng_increment(const TolvaneViewer* viewer) {
    return viewer->dungeon().rng.increment;
}

TOLVANE_EXPORT("tolvane_log_line_count") uint32_t tolvane_log_line_count(const TolvaneViewer* viewer) {
    return static_cast<uint32_t>(viewer->dungeon().log.entries.size());
}
TOLVANE_EXPORT("tolvane_log_line_select") uint32_t tolvane_log_line_select(TolvaneViewer* viewer, uint32_t index) {
    // Emptied before the range check, so an index past the end leaves no words of the previous
    // selection behind.
    viewer->segments.clear();
    viewer->segments_start_with_stamp = false;
    if (index >= viewer->dungeon().log.entries.size()) return 0;
    const tolvane::world::LogEntry entry = entry_at(viewer, index);
    // The time stamp's role is none of the world's (see tolvane_segment_role):
    // it is drawn apart from the words.
    viewer->segments_start_with_stamp = true;
    viewer->segments.push_back(WordRun{tolvane::world::timestamp_text(entry.time), TextRole::Timestamp});
    viewer->worded.clear();
    tolvane::world::localize_into(entry.message, viewer->worded);
    // The texts are moved out, leaving spent strings in worded until the next selection clears it.
    // A message of three segments makes four with the stamp, and four is returned.
    for (auto& segment : viewer->worded)
        viewer->segments.push_back(WordRun{std::move(segment.text), tolvane::view::log_text_role(segment.role)});
    return static_cast<uint32_t>(viewer->segments.size());
}
TOLVANE_EXPORT("tolvane_segment_text") const char* tolvane_segment_text(const TolvaneViewer* viewer, uint32_t segment) {
    const WordRun* found = segment_at(viewer, segment);
    // An empty string instead of null past the end, so the page can read the result without a
    // check.
    return found ? found->text.c_str() : "";
}
TOLVANE_EXPORT("tolvane_segment_size") uint32_t tolvane_segment_size(const TolvaneViewer* viewer, uint32_t segment) {
    const WordRun* found = segment_at(viewer, segment);
    return found ? static_cast<uint32_t>(found->text.size()) : 0;
}
TOLVANE_EXPORT("tolvane_segment_role") uint32_t tolvane_segment_role(const TolvaneViewer* viewer, uint32_t segment) {
    const WordRun* found = segment_at(viewer, segment);
    // The same number as the Body role, so callers tell a missing segment by the count the
    // selection returned, not by its role.
    if (!found) return 0;
    // Only a log line's first segment is its time stamp; a details panel has none.
    if (segment == 0 && viewer->segments_start_with_stamp) return TOLVANE_ROLE_TIMESTAMP;
    return static_cast<uint32_t>(found->role);
}

TOLVANE_EXPORT("tolvane_fighter_count") uint32_t tolvane_fighter_count(const TolvaneViewer* viewer) {
    return static_cast<uint32_t>(viewer->dungeon().fighters.size());
}
TOLVANE_EXPORT("tolvane_fighter_field")
int32_t tolvane_fighter_field(const TolvaneViewer* viewer, uint32_t index, uint32_t field) {
    const tolvane::world::Fighter* fighter = fighter_at(viewer, index);
    if (!fighter) return 0;
    switch (field) {
        case TOLVANE_FIGHTER_ID: return static_cast<int32_t>(fighter->id);
        case TOLVANE_FIGHTER_KIND: return static_cast<int32_t>(fighter->name.kind());
        case TOLVANE_FIGHTER_X: return fighter->x;
        case TOLVANE_FIGHTER_Y: return fighter->y;
        case TOLVANE_FIGHTER_HEALTH: return fighter->health;
        case TOLVANE_FIGHTER_MAX_HEALTH: return fighter->max_health;
        case TOLVANE_FIGHTER_ARM: return fighter->arm;
        case TOLVANE_FIGHTER_LEG: return fighter->leg;
        case TOLVANE_FIGHTER_FINGER: return fighter->finger;
        case TOLVANE_FIGHTER_TREASURE: return fighter->treasure;
        case TOLVANE_FIGHTER_TILE: return fighter->tile;
        case TOLVANE_FIGHTER_HOVERS: return fighter->hovers ? 1 : 0;
        case TOLVANE_FIGHTER_BEHAVIOUR: {
            // A list parallel to the fighters, sharing their index but checked against its own
            // length; a fighter with no entry reads as 0, the number for Idle.
            const auto& behaviours = viewer->dungeon().behaviours;
            return index < behaviours.size() ? static_cast<int32_t>(behaviours[index].kind) : 0;
        }
        default: return 0;
    }
}
TOLVANE_EXPORT("tolvane_fighter_details_select")
uint32_t tolvane_fighter_details_select(TolvaneViewer* viewer, uint32_t index) {
    viewer->segments.clear();
    // Without this, the panel's first segment would be reported as a time stamp after a log line
    // had been selected.
    viewer->segments_start_with_stamp = false;
    const tolvane::world::Fighter* fighter = fighter_at(viewer, index);
    if (!fighter) return 0;
    // Filled by position, with max_health ahead of health; the order has to match the members of
    // FighterInfo.
    const tolvane::view::screen::FighterInfo info{fighter->max_health, fighter->health, fighter->arm, fighter->leg,
                                                  fighter->finger,     fighter->id,     fighter->name};
    tolvane::view::append_screen_words(info, viewer->segments);
    return static_cast<uint32_t>(viewer->segments.size());
}

TOLVANE_EXPORT("tolvane_frame_prepare")
uint32_t tolvane_frame_prepare(TolvaneViewer* viewer, int32_t width, int32_t height, float dt) {
    // A fighter that left (down the rope, or a seek before it came) is no longer selected.
    if (viewer->selected && !fighter_with_id(viewer, *viewer->selected)) viewer->selected.reset();
    // Poses and camera both advance before the drawing below, which reads them; drawn first, the
    // frame would lag by dt.
    viewer->animation.advance(viewer->dungeon(), dt);
    tolvane::web::steer_camera(viewer->dungeon(), viewer->camera, width, height, dt,
                               viewer->camera_jump || viewer->dungeon().just_arrived);
    viewer->camera_jump = false;
    // draw_world_ops appends, so the last frame's operations have to go first.
    viewer->frame.clear();
    tolvane::web::draw_world_ops(viewer->dungeon(), viewer->animation.level(), viewer->animation.fighters(),
                                 viewer->camera.camera, width, height, viewer->selected, viewer->frame);
    return static_cast<uint32_t>(viewer->frame.size());
}
TOLVANE_EXPORT("tolvane_frame_ops") const int32_t* tolvane_frame_ops(const TolvaneViewer* viewer) {
    // A DrawOp is exactly ten int32 in 40 bytes, so the page reads the list as one flat array:
    // operation 2 has its x at 10 * 2 + 2 = 22. An empty vector has no front, hence the null.
    return viewer->frame.empty() ? nullptr : &viewer->frame.front().kind;
}
TOLVANE_EXPORT("tolvane_frame_camera_x") int32_t tolvane_frame_camera_x(const TolvaneViewer* viewer) {
    return viewer->camera.camera.x;
}
TOLVANE_EXPORT("tolvane_frame_camera_y") int32_t tolvane_frame_camera_y(const TolvaneViewer* viewer) {
    return viewer->camera.camera.y;
}

TOLVANE_EXPORT("tolvane_selected") int32_t tolvane_selected(const TolvaneViewer* viewer) {
    if (!viewer->selected) return -1;
    const auto& fighters = viewer->dungeon().fighters;
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        if (fighters[i].id == *viewer->selected) return static_cast<int32_t>(i);
    }
    // Reached when the selected fighter has left the list but no frame has been prepared since to
    // drop its id.
    return -1;
}
TOLVANE_EXPORT("tolvane_select_next") void tolvane_select_next(TolvaneViewer* viewer) {
    // The fighters of the player's room in list order, then none again.
    const tolvane::world::Dungeon& d = viewer->dungeon();
    std::vector<std::uint64_t> targets;
    const tolvane::world::Fighter& player = d.player();
    if (const tolvane::world::Room* room = d.current_level().room_at(player.x, player.y)) {
        for (const tolvane::world::Fighter& fighter : d.fighters) {
            if (room->contains(fighter.x, fighter.y)) targets.push_back(fighter.id);
        }
    } else {
        // Outside any room the player is the sole target, so repeated calls alternate between the
        // player and none.
        targets.push_back(player.id);
    }
    auto& selected = viewer->selected;
    const auto it = selected ? std::find(targets.begin(), targets.end(), *selected) : targets.end();
    // With targets 4, 9 and 12 the calls give 4, 9, 12, none, then 4 again. A selected fighter
    // that is no longer in the room is not found, and the round starts over at the front.
    if (!selected || it == targets.end()) {
        selected = targets.empty() ? std::nullopt : std::optional<std::uint64_t>(targets.front());
    } else if (std::next(it) == targets.end()) {
        selected.reset();
    } else {
        selected = *std::next(it);
    }
}
TOLVANE_EXPORT("tolvane_select_at") int32_t tolvane_select_at(TolvaneViewer* viewer, int32_t x, int32_t y) {
    // The fighter whose sprite is under the pointer in the last frame drawn, as the game picks.
    viewer->selected.reset();
    const auto& fighters = viewer->dungeon().fighters;
    const tolvane::view::Camera camera = viewer->camera.camera;
    // Where sprites overlap, the fighter earliest in the list wins, since the first hit returns.
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        const tolvane::view::ScreenRect r =
            tolvane::view::sprite_rect(fighters[i], viewer->animation.fighter(i), camera.x, camera.y);
        // Widened to 64 bits so that adding the width or height cannot overflow. The far edges are
        // excluded: left 10 with width 64 takes x from 10 to 73.
        const std::int64_t left = r.x;
        const std::int64_t top = r.y;
        if (left <= x && x < left + r.w && top <= y && y < top + r.h) {
            viewer->selected = fighters[i].id;
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // extern "C"
