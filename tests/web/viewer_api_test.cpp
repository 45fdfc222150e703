// The browser module's C interface, built natively: what it reads at a
// position is what a replay of that many actions holds, and its log lines
// are the log tolvane-tool prints for the same record.
#include "viewer_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "base/durable_file.hpp"
#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"
#include "view/camera.hpp"
#include "view/cell_geometry.hpp"
#include "view/fighter_pose.hpp"
#include "view/fog.hpp"
#include "view/level_scene.hpp"
#include "view/log_lines.hpp"
#include "view/screen_text.hpp"
#include "view/run_animation.hpp"
#include "world/replay_timeline.hpp"
#include "world/turn_events.hpp"
#include "view/sight.hpp"
#include "view/view_window.hpp"
#include "view/wall_pieces.hpp"

namespace viewer_api_test {

namespace fs = std::filesystem;

// An absolute root from the build's source directory, so the tests find the records whatever
// directory they are run from.
const fs::path kCorpus = fs::path(TOLVANE_SOURCE_DIR) / "tests/fixtures/runs";

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A record that can't be
// read is reported by name and comes back empty, leaving the caller's own checks to stop the test.
std::vector<std::uint8_t> fixture(const std::string& name) {
    auto bytes = tolvane::read_whole_file(kCorpus / (name + ".run"));
    EXPECT_TRUE(bytes.ok()) << name;
    return bytes ? bytes.value() : std::vector<std::uint8_t>{};
}

// Owns one viewer handle for the length of a test and frees it on every way out, including an
// early return from a failed ASSERT. Each object must stay the single owner of its handle, so
// don't copy it. Creation can give null, which is why tests check the handle before using it.
struct Viewer {
    explicit Viewer(const std::vector<std::uint8_t>& record)
        : handle(tolvane_viewer_create(record.data(), record.size())) {}
    ~Viewer() { tolvane_viewer_free(handle); }
    TolvaneViewer* handle;
};

// Reads a segment of whatever was selected last, a log line or a fighter's details, so one of the
// select calls has to come first. The text is taken by pointer and length.
std::string segment_text(const TolvaneViewer* viewer, std::uint32_t segment) {
    return std::string(tolvane_segment_text(viewer, segment), tolvane_segment_size(viewer, segment));
}

// Each position is reached by seeking and compared with a dungeon replayed from the start with
// just that many actions, so the expected state doesn't depend on how the viewer got there.
TEST(ViewerApi, PositionsReadAsAReplayOfThatManyActions) {
    const std::vector<std::uint8_t> record = fixture("crowded");
    const auto save = tolvane::world::decode_save(record);
    ASSERT_TRUE(save.ok());
    Viewer viewer(record);
    ASSERT_NE(viewer.handle, nullptr);
    ASSERT_EQ(tolvane_action_count(viewer.handle), save->actions.size());
    EXPECT_EQ(tolvane_seed(viewer.handle), save->seed);

    // Backwards and forwards, across the timeline's keyframes.
    const auto count = static_cast<std::uint32_t>(save->actions.size());
    // The order matters: the end, back to the middle, to the start, then forward and back again,
    // so seeks run in both directions. The record needs at least 1500 actions, or the fixed
    // position would lie past its end.
    for (const std::uint32_t n : {count, count / 2, 0u, 1500u, 7u, count - 1}) {
        tolvane_seek(viewer.handle, n);
        ASSERT_EQ(tolvane_position(viewer.handle), n);
        // Keeps the save's version and seed and cuts its action list to the first n entries; n
        // equal to 0 gives the dungeon before any action.
        const tolvane::world::Dungeon dungeon =
            tolvane::world::replay_save({save->version, save->seed, {save->actions.begin(), save->actions.begin() + n}});
        EXPECT_EQ(tolvane_round(viewer.handle), dungeon.round) << n;
        EXPECT_EQ(tolvane_depth(viewer.handle), dungeon.level_index) << n;
        EXPECT_EQ(tolvane_rng_state(viewer.handle), dungeon.rng.state) << n;
        EXPECT_EQ(tolvane_rng_increment(viewer.handle), dungeon.rng.increment) << n;
        EXPECT_EQ(tolvane_player_health(viewer.handle), dungeon.player().health) << n;
        EXPECT_EQ(tolvane_player_max_health(viewer.handle), dungeon.player().max_health) << n;
        EXPECT_EQ(tolvane_player_dead(viewer.handle), dungeon.player_dead() ? 1 : 0) << n;
        EXPECT_EQ(tolvane_level_up_pending(viewer.handle), dungeon.level_up_pending ? 1 : 0) << n;
        EXPECT_EQ(tolvane_log_line_count(viewer.handle), dungeon.log.size()) << n;
        // An ASSERT, because the loop below indexes fighters on both sides by the same number.
        ASSERT_EQ(tolvane_fighter_count(viewer.handle), dungeon.fighters.size()) << n;
        for (std::uint32_t i = 0; i < dungeon.fighters.size(); ++i) {
            const tolvane::world::Fighter& f = dungeon.fighters[i];
            // The place in this array is the field number of the C interface, so health, the fifth
            // entry, is read as field 4. Entries must keep that order. Flags become 0 or 1 and
            // enums their number, and the behaviour comes from a list running parallel to the
            // fighters.
            const std::int32_t want[] = {static_cast<std::int32_t>(f.id), static_cast<std::int32_t>(f.name.kind()),
                                         f.x, f.y, f.health, f.max_health, f.arm, f.leg, f.finger, f.treasure,
                                         f.tile, f.hovers ? 1 : 0,
                                         static_cast<std::int32_t>(dungeon.behaviours[i].kind)};
            for (std::uint32_t field = 0; field < std::size(want); ++field)
                EXPECT_EQ(tolvane_fighter_field(viewer.handle, i, field), want[field]) << n << " " << i << " " << field;
        }
    }
}

TEST(ViewerApi, StepsOneActionAndStopsAtTheEnd) {
    const std::vector<std::uint8_t> record = fixture("death");
    Viewer viewer(record);
    ASSERT_NE(viewer.handle, nullptr);
    const std::uint32_t count = tolvane_action_count(viewer.handle);
    // One action short of the end, so the step below applies the very action in which the record's
    // player ends up dead.
    tolvane_seek(viewer.handle, count - 1);
    EXPECT_EQ(tolvane_step(viewer.handle), 1);
    EXPECT_EQ(tolvane_position(viewer.handle), count);
    EXPECT_EQ(tolvane_player_dead(viewer.handle), 1);
    // At the end a step reports 0 and leaves the position alone.
    EXPECT_EQ(tolvane_step(viewer.handle), 0);
    EXPECT_EQ(tolvane_position(viewer.handle), count);
    // A position past the end is clamped to the last one.
    tolvane_seek(viewer.handle, count + 100);
    EXPECT_EQ(tolvane_position(viewer.handle), count);
}

TEST(ViewerApi, LogLinesAreTheLogTheToolPrints) {
    // The tool is given the same file the viewer loads through the fixture, so both texts describe
    // one record.
    const fs::path path = kCorpus / "locks.run";
    Viewer viewer(fixture("locks"));
    ASSERT_NE(viewer.handle, nullptr);
    tolvane_seek(viewer.handle, tolvane_action_count(viewer.handle));

    // Collects the text of every segment of every line with nothing added in between, so any line
    // breaks in the tool's output must come from the segments themselves.
    std::string worded;
    bool trained = false;
    const std::uint32_t lines = tolvane_log_line_count(viewer.handle);
    ASSERT_GT(lines, 0u);
    // In order (the cursor), then one line out of order.
    for (std::uint32_t line = 0; line < lines; ++line) {
        // Returns the number of segments and makes this line the one that the role and text calls
        // read from.
        const std::uint32_t segments = tolvane_log_line_select(viewer.handle, line);
        ASSERT_GE(segments, 2u) << line;
        EXPECT_EQ(tolvane_segment_role(viewer.handle, 0), TOLVANE_ROLE_TIMESTAMP) << line;
        for (std::uint32_t s = 0; s < segments; ++s) {
            // The timestamp opens a line and appears nowhere after; the other roles have numbers
            // below it, which is what this comparison relies on.
            if (s > 0) {
                EXPECT_LT(tolvane_segment_role(viewer.handle, s), TOLVANE_ROLE_TIMESTAMP);
            }
            trained = trained || tolvane_segment_role(viewer.handle, s) ==
                                     static_cast<std::uint32_t>(tolvane::view::TextRole::Training);
            worded += segment_text(viewer.handle, s);
        }
    }
    // Makes sure the record really has a line with training text, so that this role is covered by
    // the comparison.
    EXPECT_TRUE(trained);
    std::string tool_log;
    // Runs the built tool through the shell and reads its standard output from the pipe.
    std::FILE* pipe = ::popen((std::string(TOLVANE_TOOL_PATH) + " log " + path.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    // Appends exactly the bytes read each time, since fread doesn't terminate the buffer; a read
    // of 0 ends the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) tool_log.append(buffer, got);
    // A status of 0 means the tool exited normally, so the text collected is its full output and
    // not what it printed before failing.
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(worded, tool_log);

    // Jumps back from the last line to the middle one. Its text must turn up in the log gathered
    // in order, so a cursor that had stayed at the end would show.
    const std::uint32_t segments = tolvane_log_line_select(viewer.handle, lines / 2);
    std::string middle;
    for (std::uint32_t s = 0; s < segments; ++s) middle += segment_text(viewer.handle, s);
    EXPECT_NE(middle.find(segment_text(viewer.handle, 0)), std::string::npos);
    EXPECT_NE(worded.find(middle), std::string::npos);
    // Valid line numbers run from 0 to lines - 1; the count itself selects nothing and gives 0
    // segments.
    EXPECT_EQ(tolvane_log_line_select(viewer.handle, lines), 0u);
}

TEST(ViewerApi, DetailsPanelOfASelectedFighter) {
    Viewer viewer(fixture("treasure"));
    ASSERT_NE(viewer.handle, nullptr);
    tolvane_seek(viewer.handle, 10);
    std::string details;
    // Fighter 0 is the player, which the "(that's you)" check below relies on.
    const std::uint32_t segments = tolvane_fighter_details_select(viewer.handle, 0);
    for (std::uint32_t s = 0; s < segments; ++s) {
        EXPECT_NE(tolvane_segment_role(viewer.handle, s), TOLVANE_ROLE_TIMESTAMP);
        details += segment_text(viewer.handle, s);
    }
    // The panel is expected to show health as current/maximum, for instance 7/10, built here from
    // the viewer's own numbers at this position.
    const std::string health = std::to_string(tolvane_player_health(viewer.handle)) + "/" +
                               std::to_string(tolvane_player_max_health(viewer.handle));
    EXPECT_NE(details.find("(that's you)"), std::string::npos) << details;
    EXPECT_NE(details.find(health), std::string::npos) << details;
    const std::uint32_t fighters = tolvane_fighter_count(viewer.handle);
    // A fighter number one past the last selects no segments, and an unknown fighter or field
    // reads as 0.
    EXPECT_EQ(tolvane_fighter_details_select(viewer.handle, fighters), 0u);
    EXPECT_EQ(tolvane_fighter_field(viewer.handle, fighters, 4), 0);
    EXPECT_EQ(tolvane_fighter_field(viewer.handle, 0, 99), 0);
}

TEST(ViewerApi, BrokenRecordIsRefusedWithItsReason) {
    std::vector<std::uint8_t> record = fixture("death");
    // Dropping the last three bytes leaves a truncated record, which must give a null handle
    // together with a readable reason.
    record.resize(record.size() - 3);
    EXPECT_EQ(tolvane_viewer_create(record.data(), record.size()), nullptr);
    EXPECT_GT(tolvane_create_error_size(), 0u);
    // Reads the message up to its terminating zero and compares with the reported length, so the
    // two ways of reading it agree.
    EXPECT_EQ(std::string(tolvane_create_error()).size(), tolvane_create_error_size());
    // A successful creation clears the earlier reason, so a size of 0 means the latest attempt
    // worked.
    Viewer good(fixture("death"));
    EXPECT_NE(good.handle, nullptr);
    EXPECT_EQ(tolvane_create_error_size(), 0u);
}

// One operation of a frame, as the page reads it: ten numbers.
struct Op {
    std::int32_t kind, value, x, y, w, h, flags, alpha, angle, reserved;
};

// Preparing comes first: it advances the viewer's animation by dt, builds the frame and returns
// how many operations it has. The result is a copy, so it can still be used after another frame is
// prepared.
std::vector<Op> frame_ops(TolvaneViewer* viewer, std::int32_t width, std::int32_t height, float dt) {
    const std::uint32_t count = tolvane_frame_prepare(viewer, width, height, dt);
    const std::int32_t* numbers = tolvane_frame_ops(viewer);
    std::vector<Op> ops(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Operations lie back to back, ten numbers each: operation 2 is numbers 20 to 29.
        const std::int32_t* o = numbers + i * 10;
        ops[i] = Op{o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9]};
    }
    return ops;
}

std::uint32_t rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Red goes in the top byte and alpha in the lowest, so grey 68 at full alpha is 0x444444FF.
    // The channels are widened before shifting because a byte would be promoted to a signed int,
    // where 128 or more shifted by 24 doesn't fit.
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
}

// A frame right after a seek, held against the view layer's own functions:
// the camera framing the player's room above the log panel, the ground layer
// piece by piece in cell order, every fighter's sprite, and the fog of every
// view cell from a sight list worked out afresh. Positions on each level,
// lit and dark, the deep one included.
TEST(ViewerApi, FrameIsTheViewLayersDrawingAfterASeek) {
    const std::vector<std::uint8_t> record = fixture("treasure");
    const auto save = tolvane::world::decode_save(record);
    ASSERT_TRUE(save.ok());
    Viewer viewer(record);
    ASSERT_NE(viewer.handle, nullptr);
    constexpr std::int32_t kWidth = 1100;
    constexpr std::int32_t kHeight = 700;
    // The record must hold at least 195 actions, as each position is also used to cut the action
    // list below.
    for (const std::uint32_t n : {0u, 20u, 60u, 110u, 150u, 195u}) {
        tolvane_seek(viewer.handle, n);
        // A time step of 0 keeps the viewer's animation at its starting point, which the fresh
        // animation below is compared with.
        const std::vector<Op> ops = frame_ops(viewer.handle, kWidth, kHeight, 0.0f);
        const tolvane::world::Dungeon dungeon =
            tolvane::world::replay_save({save->version, save->seed, {save->actions.begin(), save->actions.begin() + n}});
        const tolvane::world::Level& level = dungeon.current_level();
        const tolvane::world::Fighter& player = dungeon.player();
        using namespace tolvane::view;
        const Camera camera = keep_cell_above(framing(camera_target(level, player, Camera{}, true), kWidth, kHeight),
                                              player.y, log_panel_rect(kWidth, kHeight).y);
        // An ASSERT, because every screen position below is worked out from this camera and would
        // be wrong along with it.
        ASSERT_EQ(tolvane_frame_camera_x(viewer.handle), camera.x) << n;
        ASSERT_EQ(tolvane_frame_camera_y(viewer.handle), camera.y) << n;
        const ViewWindow window = view_window(camera, kWidth, kHeight);
        const bool deep = level_is_deep(dungeon.level_index);

        // The ground layer comes first, cell by cell.
        std::size_t next = 0;
        // A default scene, with nothing animating, stands for the state right after a seek. The
        // observer's cell is filled in further down, before the sight list needs it.
        LevelScene scene;
        for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
            for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
                for (const Piece& piece : cell_pieces(level, scene, x, y, deep)) {
                    // Pieces of other layers are left out without moving next, so the ground
                    // pieces must match the frame's first operations one for one and in the same
                    // order.
                    if (layer_of(piece) != MapLayer::Ground) continue;
                    ASSERT_LT(next, ops.size());
                    const Op& op = ops[next++];
                    EXPECT_EQ(op.kind, 0);
                    EXPECT_EQ(op.value, piece.tile) << n << " " << x << "," << y;
                    // Map cells become screen pixels by scaling and subtracting the camera: with
                    // 64-pixel cells, column 20 under camera.x 1000 starts at 280, and the piece's
                    // own offset is added to that.
                    EXPECT_EQ(op.x, x * kCellPixels - camera.x + piece.dx);
                    EXPECT_EQ(op.y, y * kCellPixels - camera.y + piece.dy);
                    // One bit per property: 1 for the horizontal mirror, 2 for the vertical and 4
                    // for the silhouette, so a piece mirrored sideways with a silhouette has 5.
                    EXPECT_EQ(op.flags, (piece.mirror_h ? 1 : 0) | (piece.mirror_v ? 2 : 0) | (piece.with_silhouette ? 4 : 0));
                }
            }
        }

        // Every fighter with a picture once, in the pose a fresh animation
        // gives it in its first frame.
        tolvane::view::RunAnimation animation;
        animation.reset(dungeon);
        animation.advance(dungeon, 0.0f);
        for (std::size_t i = 0; i < dungeon.fighters.size(); ++i) {
            const auto& fighter = dungeon.fighters[i];
            for (const FighterPass pass : {FighterPass::Dead, FighterPass::Alive}) {
                const auto sprite = fighter_sprite(fighter, animation.fighter(i), camera, pass, false);
                // A fighter has no sprite in a pass that doesn't apply to it; such a pass is
                // skipped.
                if (!sprite) continue;
                // Searches the whole frame instead of a fixed place, so the order of fighters
                // isn't tested here. Exactly one match is wanted, which catches a sprite drawn
                // twice as well as one left out.
                const auto found = std::count_if(ops.begin(), ops.end(), [&](const Op& op) {
                    return op.kind == 0 && op.value == sprite->tile && op.x == sprite->rect.x && op.y == sprite->rect.y &&
                           op.w == sprite->rect.w && op.h == sprite->rect.h && (op.flags & 1) == (sprite->mirrored ? 1 : 0) &&
                           (op.flags & 4) == (sprite->with_silhouette ? 4 : 0);
                });
                EXPECT_EQ(found, 1) << n << " fighter " << fighter.id;
            }
        }

        // The fog: the fill over each view cell's top-left pixel drawn after the last tile.
        scene.observer_x = player.x;
        scene.observer_y = player.y;
        const std::vector<bool>& sight = sight_list(level, scene, window);
        const FogSetting setting{player.x, player.y, level_is_dark(dungeon.level_index), deep};
        // Walks back from the end over operations of kind 2, so the fog is the unbroken run of
        // fills that closes the frame. Anything drawn after it would leave this run empty.
        std::size_t fog_start = ops.size();
        while (fog_start > 0 && ops[fog_start - 1].kind == 2) --fog_start;
        std::int32_t opaque = 0;
        for (std::int32_t row = 0; row < window.rows; ++row) {
            for (std::int32_t column = 0; column < window.cols; ++column) {
                // Cells at the window's edge may be partly outside it, so this pixel can be
                // negative; it is still compared with the fills.
                const std::int32_t px = (window.x0 + column) * kCellPixels - camera.x;
                const std::int32_t py = (window.y0 + row) * kCellPixels - camera.y;
                const FogValue value =
                    fog_value(setting, window.x0 + column, window.y0 + row, fog_cell_seen(sight, window, column, row));
                std::uint32_t fill = 0;
                // Goes through all fills without stopping, so the last one covering the pixel
                // wins, as it would on screen. A fill may span several cells, and a pixel that
                // none covers keeps 0.
                for (std::size_t i = fog_start; i < ops.size(); ++i) {
                    const Op& op = ops[i];
                    if (op.x <= px && px < op.x + op.w && op.y <= py && py < op.y + op.h) fill = static_cast<std::uint32_t>(op.value);
                }
                std::uint32_t want = 0;
                if (value.tone == FogTone::Grey) want = rgba(68, 68, 68, value.alpha);
                if (value.tone == FogTone::Dark) want = rgba(26, 26, 34, value.alpha);
                // A fog value with alpha 0 changes nothing on screen, so it counts as no fill
                // whatever its tone.
                if (value.alpha == 0) want = 0;
                EXPECT_EQ(fill, want) << n << " cell " << column << "," << row;
                opaque += value.alpha == 255 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 0) << n;  // every frame has fog to check
    }
}

TEST(ViewerApi, SelectionByTabAndByPointer) {
    Viewer viewer(fixture("death"));
    ASSERT_NE(viewer.handle, nullptr);
    tolvane_seek(viewer.handle, 40);
    (void)frame_ops(viewer.handle, 1280, 800, 0.0f);
    EXPECT_EQ(tolvane_selected(viewer.handle), -1);
    // The player's cell on screen, scaled by 64 and shifted by the camera of the frame just
    // prepared. A camera read before any frame would not belong to what is drawn.
    const std::int32_t px = tolvane_fighter_field(viewer.handle, 0, TOLVANE_FIGHTER_X) * 64 - tolvane_frame_camera_x(viewer.handle);
    const std::int32_t py = tolvane_fighter_field(viewer.handle, 0, TOLVANE_FIGHTER_Y) * 64 - tolvane_frame_camera_y(viewer.handle);
    // Tab: the player's room's fighters in list order, the player first, then none.
    tolvane_select_next(viewer.handle);
    EXPECT_EQ(tolvane_selected(viewer.handle), 0);
    // Drawn with a time step of 0; the mark is expected at the position worked out from the first
    // frame, so the camera must not move in between.
    const std::vector<Op> marked = frame_ops(viewer.handle, 1280, 800, 0.0f);
    EXPECT_EQ(std::count_if(marked.begin(), marked.end(), [&](const Op& op) {
                  return op.kind == 0 && op.value == tolvane::view::kTileSelectionMark && op.x == px && op.y == py;
              }), 1);
    std::vector<std::int32_t> cycle;
    // Starts with the player already selected and notes each selection before moving on. The limit
    // of 10 ends the loop even if the cycle never comes back to none, and the check after it then
    // fails.
    for (int i = 0; i < 10 && tolvane_selected(viewer.handle) >= 0; ++i) {
        cycle.push_back(tolvane_selected(viewer.handle));
        tolvane_select_next(viewer.handle);
    }
    EXPECT_EQ(tolvane_selected(viewer.handle), -1);
    EXPECT_GE(cycle.size(), 2u);  // the slime shares the player's room at this point
    // The selected numbers are places in the fighter list, so rising numbers mean the cycle
    // follows list order.
    EXPECT_TRUE(std::is_sorted(cycle.begin(), cycle.end()));
    // A click: on the player's sprite, then on the corner of the window.
    EXPECT_EQ(tolvane_select_at(viewer.handle, px + 32, py + 32), 0);
    EXPECT_EQ(tolvane_selected(viewer.handle), 0);
    // A click that hits no fighter returns -1 and also clears the selection made before.
    EXPECT_EQ(tolvane_select_at(viewer.handle, 2, 2), -1);
    EXPECT_EQ(tolvane_selected(viewer.handle), -1);
}

TEST(ViewerApi, RecordBannerAndOwnVersion) {
    // Kept changeable because the version is overwritten further down. The banner begins at byte
    // 1, and its line break and "tolvane version: " take 2 + 17 = 19 characters, so the five
    // version characters are bytes 20 to 24. A replacement must have the same length to leave the
    // rest of the record in place.
    std::vector<std::uint8_t> record = fixture("death");
    const std::string own(tolvane_version_banner(), tolvane_version_banner_size());
    EXPECT_EQ(own, "\r\ntolvane version: 1.0.0\r\n");
    Viewer same(record);
    EXPECT_EQ(std::string(tolvane_record_banner(same.handle), tolvane_record_banner_size(same.handle)), own);
    // Another version's record of the same length replays all the same, its banner kept.
    std::copy_n("0.9.7", 5, record.begin() + 1 + 19);
    Viewer other(record);
    ASSERT_NE(other.handle, nullptr);
    EXPECT_EQ(std::string(tolvane_record_banner(other.handle), tolvane_record_banner_size(other.handle)),
              "\r\ntolvane version: 0.9.7\r\n");
    // Equal counts show that the changed banner had no effect on how the actions are read.
    EXPECT_EQ(tolvane_action_count(other.handle), tolvane_action_count(same.handle));
}

}  // namespace viewer_api_test

namespace viewer_api_test {

// Stepping shows each turn's markers and beams as the desktop viewer does:
// the same animation, fed the turn's events, gives the same effect shots,
// faded by their lifetime, turned beams included.
TEST(ViewerApi, StepsAnimateTheirMarkersAndBeams) {
    const std::vector<std::uint8_t> record = fixture("beams");
    const auto save = tolvane::world::decode_save(record);
    ASSERT_TRUE(save.ok());
    Viewer viewer(record);
    ASSERT_NE(viewer.handle, nullptr);
    constexpr std::int32_t kWidth = 1280;
    constexpr std::int32_t kHeight = 800;
    constexpr float kDt = 0.016f;
    // A second replay of the same save, stepped alongside the viewer, with an animation of its own
    // to give the expected effects.
    tolvane::world::ReplayTimeline timeline(save.value());
    tolvane::view::RunAnimation animation;
    animation.reset(timeline.dungeon());
    tolvane::world::TurnEvents events;
    std::size_t shots = 0;
    std::size_t turned = 0;
    // At most 1500 steps, or fewer when the record is shorter, so every step in the loop must
    // succeed.
    const std::uint32_t steps = std::min<std::uint32_t>(tolvane_action_count(viewer.handle), 1500);
    for (std::uint32_t n = 0; n < steps; ++n) {
        ASSERT_EQ(tolvane_step(viewer.handle), 1);
        // Remembered before the step, so that a turn which changes level can be told apart; its
        // events are then not absorbed into the animation.
        const std::uint64_t level = timeline.dungeon().level_index;
        // The calls have a fixed order: follow the dungeon before the step and again after it,
        // then absorb the turn's events, observe the player, and only then advance time. Effects
        // fade with time, so a different order or time step would shift their alpha against the
        // viewer's.
        animation.follow(timeline.dungeon());
        events.clear();
        timeline.step_forward(&events);
        animation.follow(timeline.dungeon());
        if (timeline.dungeon().level_index == level) animation.absorb(events);
        animation.observe(timeline.dungeon().player());
        animation.advance(timeline.dungeon(), kDt);

        const std::vector<Op> ops = frame_ops(viewer.handle, kWidth, kHeight, kDt);
        // Taken from the viewer after the frame is prepared, not worked out again, since this test
        // is about effects and not about framing.
        const tolvane::view::Camera camera{tolvane_frame_camera_x(viewer.handle), tolvane_frame_camera_y(viewer.handle)};
        std::vector<Op> effects;
        for (const Op& op : ops) {
            // Picks out effects by how they are drawn: every operation of kind 1, and those tiles
            // of kind 0 that are partly transparent.
            if (op.kind == 1 || (op.kind == 0 && op.alpha != 255)) effects.push_back(op);
        }
        std::vector<Op> expected;
        const auto& fighters = timeline.dungeon().fighters;
        for (std::size_t i = 0; i < fighters.size(); ++i) {
            for (const tolvane::view::Effect& effect : animation.fighter(i).effects) {
                const tolvane::view::EffectShot shot = tolvane::view::effect_shot(fighters[i], animation.fighter(i), effect, camera);
                if (shot.alpha == 255) continue;  // an effect at full strength is told from a tile by its place only
                // An effect with a shadow is an ordinary tile with flag 4 and no angle; the others
                // are kind 1 and carry their angle in thousandths, cut to a whole number, so
                // 1.5708 becomes 1570.
                expected.push_back(Op{shot.with_shadow ? 0 : 1, shot.tile, shot.left, shot.top, 64, 64,
                                      shot.with_shadow ? 4 : 0, shot.alpha,
                                      shot.with_shadow ? 0 : static_cast<std::int32_t>(shot.angle * 1000.0), 0});
                turned += shot.with_shadow ? 0 : 1;
            }
        }
        // Full-strength effects were left out above; so are they here.
        std::erase_if(effects, [](const Op& op) { return op.alpha == 255; });
        // Stops on a differing count, since the loop below pairs the lists by index. Both must run
        // fighter by fighter, each fighter's effects in order.
        ASSERT_EQ(effects.size(), expected.size()) << "after action " << n + 1;
        for (std::size_t e = 0; e < effects.size(); ++e) {
            const Op& got = effects[e];
            const Op& want = expected[e];
            // Compares seven of the ten numbers; width, height and the reserved one are left out.
            EXPECT_EQ(std::tie(got.kind, got.value, got.x, got.y, got.flags, got.alpha, got.angle),
                      std::tie(want.kind, want.value, want.x, want.y, want.flags, want.alpha, want.angle))
                << "after action " << n + 1 << ", effect " << e;
        }
        shots += expected.size();
    }
    // Without these lower bounds, a record showing no faded effects would pass with empty lists at
    // every step.
    EXPECT_GT(shots, 10u);
    EXPECT_GT(turned, 0u);  // beams were shown
}

}  // namespace viewer_api_test
