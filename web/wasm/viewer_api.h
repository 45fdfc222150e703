#pragma once
/*
 * The C interface of tolvane.wasm: a recorded run replayed by the world
 * itself inside the page, looked at after any number of its actions.
 *
 * The page writes the record's bytes into memory it got from `malloc`,
 * creates a viewer from them (the viewer copies what it needs, so the bytes
 * may be freed at once), then seeks or steps and reads what the position
 * shows. Texts are UTF-8, handed out as a pointer and a size into the
 * module's memory; they stay valid until the next call on the same viewer.
 * 64-bit values (the round, the generator's words) arrive in JavaScript as
 * signed BigInt: BigInt.asUintN(64, value) reads them as they are meant.
 *
 * Reading is by small calls that return plain numbers. What a frame shows
 * is worked out by `tolvane_frame_prepare` through the view layer and read as
 * one list of drawing operations (see the end of this file).
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TolvaneViewer TolvaneViewer;

/* Memory for the page to write record bytes into; exported as "malloc" and "free". */
void* tolvane_malloc(size_t size);
void tolvane_free(void* pointer);

/* A viewer at action 0 of the record, or null when the record cannot be read;
 * tolvane_create_error then tells why. Replays the whole record once. */
TolvaneViewer* tolvane_viewer_create(const uint8_t* bytes, size_t size);
const char* tolvane_create_error(void);
size_t tolvane_create_error_size(void);
void tolvane_viewer_free(TolvaneViewer* viewer);
/* The version banner the record was written with ("\r\ntolvane version: 1.0.0\r\n"
 * for this version), and this module's own. A record of another version
 * decodes and replays all the same, but may not replay as it was played. */
const char* tolvane_record_banner(const TolvaneViewer* viewer);
size_t tolvane_record_banner_size(const TolvaneViewer* viewer);
const char* tolvane_version_banner(void);
size_t tolvane_version_banner_size(void);

/* The record's action count M, the position (the actions applied, 0 to M). */
uint32_t tolvane_action_count(const TolvaneViewer* viewer);
uint32_t tolvane_position(const TolvaneViewer* viewer);
/* To the position after `n` actions (past the end: the end); every pose at
 * rest and the camera straight on the player. */
void tolvane_seek(TolvaneViewer* viewer, uint32_t n);
/* One action forward, its turn animated in the frames that follow; 0 when
 * already at the end, else 1. */
int32_t tolvane_step(TolvaneViewer* viewer);

uint64_t tolvane_seed(const TolvaneViewer* viewer);
uint64_t tolvane_round(const TolvaneViewer* viewer);
/* The current level's index, 0 for the top one. */
uint32_t tolvane_depth(const TolvaneViewer* viewer);
int32_t tolvane_player_health(const TolvaneViewer* viewer);
int32_t tolvane_player_max_health(const TolvaneViewer* viewer);
int32_t tolvane_player_dead(const TolvaneViewer* viewer);
int32_t tolvane_treasure_found(const TolvaneViewer* viewer);
int32_t tolvane_level_up_pending(const TolvaneViewer* viewer);
uint64_t tolvane_rng_state(const TolvaneViewer* viewer);
uint64_t tolvane_rng_increment(const TolvaneViewer* viewer);

/*
 * The log at the position, one line per entry, oldest first. Selecting a line
 * words it into the viewer's segment list: its time stamp first (role
 * TOLVANE_ROLE_TIMESTAMP), then its words, each segment with its role. The
 * segments of every line one after another are the log's whole text.
 */
#define TOLVANE_ROLE_TIMESTAMP 255u
uint32_t tolvane_log_line_count(const TolvaneViewer* viewer);
/* The number of segments of line `index` (0 past the end). */
uint32_t tolvane_log_line_select(TolvaneViewer* viewer, uint32_t index);
const char* tolvane_segment_text(const TolvaneViewer* viewer, uint32_t segment);
uint32_t tolvane_segment_size(const TolvaneViewer* viewer, uint32_t segment);
/* The role: the screen's text roles (view/screen_text.hpp: Body 0, Heading 1, Detail 2, ...), or TOLVANE_ROLE_TIMESTAMP. */
uint32_t tolvane_segment_role(const TolvaneViewer* viewer, uint32_t segment);

/* The fighters of the current level, the player first. */
enum TolvaneFighterField {
    TOLVANE_FIGHTER_ID = 0,
    TOLVANE_FIGHTER_KIND = 1, /* Custom 0, Astronaut 1, Dummy 2, Slime 3, Roach 4, RockMan 5, SuperiorMetalBeing 6 */
    TOLVANE_FIGHTER_X = 2,
    TOLVANE_FIGHTER_Y = 3,
    TOLVANE_FIGHTER_HEALTH = 4,
    TOLVANE_FIGHTER_MAX_HEALTH = 5,
    TOLVANE_FIGHTER_ARM = 6,
    TOLVANE_FIGHTER_LEG = 7,
    TOLVANE_FIGHTER_FINGER = 8,
    TOLVANE_FIGHTER_TREASURE = 9,
    TOLVANE_FIGHTER_TILE = 10,
    TOLVANE_FIGHTER_HOVERS = 11,
    TOLVANE_FIGHTER_BEHAVIOUR = 12, /* Idle 0, Retaliate 1, Wander 2, Hunt 3, Beam 4, Player 5 */
};
uint32_t tolvane_fighter_count(const TolvaneViewer* viewer);
/* The field of fighter `index`; 0 for an index or field out of range. */
int32_t tolvane_fighter_field(const TolvaneViewer* viewer, uint32_t index, uint32_t field);
/* Words the details panel of fighter `index` (as the game shows for a
 * selected fighter) into the segment list; returns the segment count (0 for
 * an index out of range). */
uint32_t tolvane_fighter_details_select(TolvaneViewer* viewer, uint32_t index);

/*
 * A frame for an output of width by height pixels, `dt` seconds after the
 * last: the poses and door animations advance by dt, the camera glides
 * towards the player's room (or jumps there after a seek), then the world is
 * listed as the desktop viewer draws it. Returns the number of operations;
 * tolvane_frame_ops points at them, ten int32 each (web/wasm/frame_drawing.hpp):
 *   kind (0 tile, 1 rotated tile, 2 filled rectangle, 3 rectangle outline),
 *   tile index or colour 0xRRGGBBAA, x, y, w, h,
 *   flags (1 mirrored left-right, 2 mirrored top-bottom, 4 over its silhouette),
 *   alpha, angle in thousandths of a degree, 0.
 * The panels, the timeline bar and the log are the page's own.
 */
uint32_t tolvane_frame_prepare(TolvaneViewer* viewer, int32_t width, int32_t height, float dt);
const int32_t* tolvane_frame_ops(const TolvaneViewer* viewer);
/* The map pixel at the window's top-left corner in the last frame. */
int32_t tolvane_frame_camera_x(const TolvaneViewer* viewer);
int32_t tolvane_frame_camera_y(const TolvaneViewer* viewer);

/* The selected fighter's index in the fighter list, or -1 for none. */
int32_t tolvane_selected(const TolvaneViewer* viewer);
/* Tab: the next fighter of the player's room, after the last none. */
void tolvane_select_next(TolvaneViewer* viewer);
/* A click at window pixel (x, y): the fighter drawn there, or none; returns the index or -1. */
int32_t tolvane_select_at(TolvaneViewer* viewer, int32_t x, int32_t y);

#ifdef __cplusplus
}
#endif
