/*
 * Builds each level by trial: a room is guessed next to an existing one, tested, carved into the
 * tiles and joined by doors. Enemies, treasure, the exit and locked vaults follow in the order set
 * by generate_level. That order matters, because place_exit re-sorts the room list and the vaults
 * must not take part in the earlier stages. All stages share one Rng, so adding, dropping or
 * moving a draw changes what is generated after it, later levels included.
 */
#include "world/level_generation.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/fatal.hpp"
#include "world/numeric.hpp"

namespace tolvane::world {

namespace {

// The player starts at this room's centre: 60 + 8 / 2 = 64 and 61 + 5 / 2 = 63. Its distance_key
// is therefore 0, which keeps it first when place_exit sorts.
constexpr Room kStartRoom{60, 61, 8, 5};
constexpr std::int32_t kPlayerX = 64;
constexpr std::int32_t kPlayerY = 63;
constexpr std::uint8_t kPlayerTile = 3;
// These caps end the search on a crowded map, which then has fewer rooms or vaults than wanted.
constexpr int kRoomAttempts = 10'000;
constexpr int kVaultAttempts = 1'000;

// Sizes and remainders are positive wherever generation draws them; the
// widening keeps the unsigned remainder added to a signed coordinate explicit.
std::uint32_t as_divisor(std::int32_t n) {
    return static_cast<std::uint32_t>(n);
}
std::int32_t draw_mod(Rng& rng, std::int32_t n) {
    return static_cast<std::int32_t>(rng.next_mod(as_divisor(n)));
}

bool is_wall(const Level& level, std::int32_t x, std::int32_t y) {
    return level.tile_at(x, y).kind == TileKind::Wall;
}

// The roll is 0 to 9 plus three per depth: 0 to 9 on depth 0, so slimes and roaches only, and 9 to
// 18 on depth 3. Only 18 gets past the last test.
FighterTemplate enemy_template(std::uint32_t roll) {
    if (roll <= 7) return slime_template();
    if (roll <= 12) return roach_template();
    if (roll <= 15) return rock_man_template();
    if (roll <= 17) return superior_metal_being_template();
    return rock_man_template();
}

void place_enemies(Rng& rng, const std::vector<Room>& rooms, std::int32_t depth,
                   std::vector<FighterTemplate>& spawns) {
    std::set<std::pair<std::int32_t, std::int32_t>> used;
    // Index 0 is the start room, which gets no enemies.
    for (std::size_t i = 1; i < rooms.size(); ++i) {
        const Room& room = rooms[i];
        if (rng.next_mod(3) == 0) continue;  // this room stays empty
        // On depth 0 a room 7 wide makes 0 to 2 plus 7 / 3 = 2 tries, so 2 to 4.
        const std::int32_t count = draw_mod(rng, depth / 2 + 3) + room.w / 3;
        used.clear();
        for (std::int32_t n = 0; n < count; ++n) {
            const std::int32_t cx = room.x + draw_mod(rng, room.w);
            const std::int32_t cy = room.y + draw_mod(rng, room.h - 1);
            // A repeated cell uses up its try before a roll is drawn, so a room may get fewer
            // enemies than count but never two on one cell.
            if (!used.insert({cx, cy}).second) continue;
            const std::uint32_t roll = rng.next_mod(10) + 3 * static_cast<std::uint32_t>(depth);
            FighterTemplate enemy = enemy_template(roll);
            enemy.x = cx;
            enemy.y = cy;
            spawns.push_back(std::move(enemy));
        }
    }
}

void scatter_treasure(Rng& rng, Level& level, const std::vector<Room>& rooms, std::int32_t depth) {
    const std::int32_t piles = draw_mod(rng, 5) + 5 * (depth + 1);
    for (std::int32_t n = 0; n < piles; ++n) {
        const Room& room = rooms[rng.next_index(rooms.size())];
        // Keeps the first and last columns and the bottom row free of piles. Rooms are at least 4
        // by 4, so both divisors stay positive.
        const std::int32_t cx = room.x + 1 + draw_mod(rng, room.w - 2);
        const std::int32_t cy = room.y + draw_mod(rng, room.h - 1);
        if (level.tile_at(cx, cy).kind != TileKind::Floor) continue;
        // The masked draw gives 4 to 7. A second pile on the same cell replaces the first.
        level.loot[Level::index(cx, cy)] = Loot{1, (rng.next_u32() & 3) | 4};
    }
}

// Squared distance from the player's start to the room's centre; squaring keeps the order, so no
// root is needed.
std::int64_t distance_key(const Room& room) {
    const std::int64_t dx = room.x + room.w / 2 - kPlayerX;
    const std::int64_t dy = room.y + room.h / 2 - kPlayerY;
    return dx * dx + dy * dy;
}

// Sorts the rooms by distance from the start and puts the exit into the
// farthest one (among equals, the one created last).
void place_exit(Rng& rng, Level& level, std::vector<Room>& rooms, std::int32_t depth) {
    std::stable_sort(rooms.begin(), rooms.end(), [](const Room& a, const Room& b) {
        return distance_key(a) < distance_key(b);
    });
    const Room& room = rooms.back();
    // Two statements fix the order of the draws: a for the column, then b for the row.
    const std::uint32_t a = rng.next_u32();
    const std::uint32_t b = rng.next_u32();
    const std::int32_t ex =
        room.x + 1 + static_cast<std::int32_t>(checked_rem(a, as_divisor(room.w - 2)));
    // Rooms are 4 or 5 high, so the row is y + 1 or, at height 5, possibly y + 2.
    const std::int32_t ey =
        room.y + 1 + static_cast<std::int32_t>(checked_rem(b, as_divisor(room.h - 3)));
    Tile* tile = level.tile_mut(ex, ey);
    if (tile == nullptr) fatal("internal error: the exit lies outside the map");
    *tile = Tile{depth < kLevelCount - 1 ? TileKind::Rope : TileKind::Hoard, 0};
}

// Vaults are returned separately and not added to rooms, so each one attaches to an ordinary room
// and never to another vault.
std::vector<Room> add_vaults(Rng& rng, Level& level, const std::vector<Room>& rooms,
                             std::int32_t depth) {
    std::vector<Room> vaults;
    const std::size_t wanted = static_cast<std::size_t>(2 * depth + 2);
    for (int attempt = 0; vaults.size() < wanted && attempt < kVaultAttempts; ++attempt) {
        // Drawn on every attempt, even one that fails. The lock is 14 to 16 on depth 0 and 14 to
        // 22 on depth 3.
        const std::uint32_t lock = rng.next_mod(as_divisor(2 * depth + 3)) + 14;
        const std::optional<Room> vault =
            try_add_room(rng, level, rooms, TileKind::LockedDoor, lock, true);
        if (!vault) continue;
        // The bottom row stays empty.
        for (std::int32_t cy = vault->y; cy <= vault->y + vault->h - 2; ++cy) {
            for (std::int32_t cx = vault->x; cx < vault->x + vault->w; ++cx) {
                const std::uint32_t v = rng.next_mod(7);
                // Of the seven values, 4, 5 and 6 leave 1, 2 or 3 treasure; the other four leave
                // the cell empty.
                if (v >= 4) level.loot[Level::index(cx, cy)] = Loot{1, v - 3};
            }
        }
        vaults.push_back(*vault);
    }
    return vaults;
}

Level generate_level(Rng& rng, std::int32_t depth) {
    Level level;
    if (!carve_room(level, kStartRoom)) fatal("internal error: the start room could not be carved");
    std::vector<Room> rooms{kStartRoom};

    // Counts the start room: 8 rooms on depth 0, 17 on depth 3.
    const std::size_t wanted = static_cast<std::size_t>(3 * depth + 8);
    for (int attempt = 0; attempt < kRoomAttempts && rooms.size() < wanted; ++attempt) {
        if (auto room = try_add_room(rng, level, rooms, TileKind::Door, 0, false)) {
            rooms.push_back(*room);
        }
    }

    FighterTemplate player = astronaut_template();
    player.x = kPlayerX;
    player.y = kPlayerY;
    player.tile = kPlayerTile;
    // The player must be the first spawn, ahead of the enemies: Occupancy::in_step_with takes the
    // front of the fighter list for the player.
    level.spawns.push_back(std::move(player));
    place_enemies(rng, rooms, depth, level.spawns);

    scatter_treasure(rng, level, rooms, depth);
    place_exit(rng, level, rooms, depth);
    std::vector<Room> vaults = add_vaults(rng, level, rooms, depth);

    // The final list holds the ordinary rooms by distance from the start, then the vaults in the
    // order they were added.
    rooms.insert(rooms.end(), vaults.begin(), vaults.end());
    level.rooms = std::move(rooms);
    level.treasure_found = false;
    return level;
}

}  // namespace

std::vector<Level> generate_levels(Rng& rng) {
    std::vector<Level> levels;
    levels.reserve(kLevelCount);
    for (std::int32_t depth = 0; depth < kLevelCount; ++depth) {
        levels.push_back(generate_level(rng, depth));
    }
    return levels;
}

// All tests come before the first write, so a false result leaves the level unchanged.
bool carve_room(Level& level, const Room& room) {
    const std::int64_t x = room.x, y = room.y, w = room.w, h = room.h;
    // The one-cell margin leaves space for the wall ring: x + w may reach 127, the last column.
    // The sums are 64-bit so that extreme coordinates cannot overflow.
    if (x < 1 || y < 1 || x + w > kLevelWidth - 1 || y + h > kLevelHeight - 1) return false;
    const auto x0 = room.x, y0 = room.y, x1 = room.x + room.w, y1 = room.y + room.h;

    for (std::int32_t cy = y0; cy < y1; ++cy) {
        for (std::int32_t cx = x0; cx < x1; ++cx) {
            if (level.tile_at(cx, cy).kind != TileKind::Rock) return false;
        }
    }

    // A new wall must not run alongside an existing one a cell away: two wall
    // cells in a row just beyond the ring reject the room. The run carries
    // over from the first line of a pair to the second.
    int run = 0;
    // The ring lies on rows y0 - 1 and y1, so these are the rows one step further out. They may
    // fall off the map, where tile_at answers rock.
    for (std::int32_t row : {y0 - 2, y1 + 1}) {
        for (std::int32_t cx = x0 - 1; cx <= x1; ++cx) {
            run = is_wall(level, cx, row) ? run + 1 : 0;
            if (run == 2) return false;
        }
    }
    run = 0;
    for (std::int32_t column : {x0 - 2, x1 + 1}) {
        for (std::int32_t cy = y0 - 1; cy <= y1; ++cy) {
            run = is_wall(level, column, cy) ? run + 1 : 0;
            if (run == 2) return false;
        }
    }

    for (std::int32_t cy = y0 - 1; cy <= y1; ++cy) {
        for (std::int32_t cx = x0 - 1; cx <= x1; ++cx) {
            const bool ring = cy == y0 - 1 || cy == y1 || cx == x0 - 1 || cx == x1;
            level.tiles[Level::index(cx, cy)] = Tile{ring ? TileKind::Wall : TileKind::Floor, 0};
        }
    }
    return true;
}

// Two rooms share a wall when their rings coincide, one cell between their floors. Each
// overlapping pair costs a draw even if no wall is shared, and a dry run stops at the first shared
// wall. Whether a wall is found depends on the geometry alone, so the real pass agrees with the
// dry run, though its new draws may put the door elsewhere.
bool connect_room(Rng& rng, Level& level, const std::vector<Room>& rooms, const Room& candidate,
                  TileKind door_kind, std::uint32_t lock, bool dry_run, bool first_only) {
    const auto [x, y, w, h] = candidate;
    bool written = false;
    // Returns true when a dry run has its answer.
    const auto door_at = [&](std::int32_t dx, std::int32_t dy, TileKind kind) {
        if (dry_run) return true;
        if (Tile* tile = level.tile_mut(dx, dy)) {
            *tile = Tile{kind, lock};
            written = true;
        }
        return false;
    };

    for (const Room& r : rooms) {
        if (door_kind == TileKind::Door) {
            // Side walls; the draw is spent whether or not a wall is shared.
            const std::int32_t lo = std::max(r.y, y) + 1;
            // Leaves out the first shared row and the last two. Floors on rows 61 to 65 and 61 to
            // 64 give lo = 62 and hi = 63, so only row 62 can hold the door.
            const std::int32_t hi = std::min(r.y + r.h, y + h) - 2;
            if (hi > lo) {
                const std::int32_t cy = lo + draw_mod(rng, hi - lo);
                if (r.x + r.w == x - 1) {
                    if (door_at(x - 1, cy, TileKind::Door)) return true;
                } else if (r.x - 1 == x + w) {
                    if (door_at(x + w, cy, TileKind::Door)) return true;
                }
            }
        }
        // Top and bottom walls.
        const std::int32_t lo = std::max(r.x, x) + 1;
        // Leaves out the first and last shared columns; an overlap of four columns leaves the
        // middle two.
        const std::int32_t hi = std::min(r.x + r.w, x + w) - 1;
        if (hi > lo) {
            const std::int32_t cx = lo + draw_mod(rng, hi - lo);
            if (r.y + r.h == y - 1) {
                if (door_at(cx, y - 1, door_kind)) return true;
            } else if (r.y - 1 == y + h) {
                if (door_at(cx, y + h, door_kind)) return true;
            }
        }
        if (first_only && written) break;
    }
    return written;
}

// Draws the neighbour, width 4 to 8, height 4 or 5, side and offset, in that order. With
// LockedDoor only top and bottom walls count, so a candidate to the left or right succeeds only if
// it also touches some room above or below.
std::optional<Room> try_add_room(Rng& rng, Level& level, const std::vector<Room>& rooms,
                                 TileKind door_kind, std::uint32_t lock, bool first_only) {
    const Room q = rooms[rng.next_index(rooms.size())];
    const std::int32_t w = draw_mod(rng, 5) + 4;
    const std::int32_t h = static_cast<std::int32_t>(rng.next_u32() & 1) + 4;
    const std::uint32_t side = rng.next_u32() & 3;

    Room candidate{0, 0, w, h};
    switch (side) {
        case 0:
            candidate.x = q.x + q.w + 1;
            // The extra 1 in x is the column of the shared wall. The offset lets the rooms slide
            // past each other while still overlapping: beside the start room (y 61, height 5), a
            // height of 4 gives y from 58 to 64.
            candidate.y = q.y + 1 - h + draw_mod(rng, q.h + h - 2);
            break;
        case 1:
            candidate.x = q.x - w - 1;
            candidate.y = q.y + 1 - h + draw_mod(rng, q.h + h - 2);
            break;
        case 2:
            candidate.x = q.x + 1 - w + draw_mod(rng, q.w + w - 2);
            candidate.y = q.y + q.h + 1;
            break;
        default:
            candidate.x = q.x + 1 - w + draw_mod(rng, q.w + w - 2);
            candidate.y = q.y - h - 1;
            break;
    }

    // Testing first means no room is carved that could not get a door.
    if (!connect_room(rng, level, rooms, candidate, door_kind, lock, true, first_only)) {
        return std::nullopt;
    }
    if (!carve_room(level, candidate)) return std::nullopt;
    // The doors must come after carving, which writes the whole ring as wall and would cover them.
    connect_room(rng, level, rooms, candidate, door_kind, lock, false, first_only);
    return candidate;
}

}  // namespace tolvane::world
