// tolvane-tool level SEED DEPTH [--json]: prints one level of the dungeon that
// SEED creates. The levels are generated exactly as a new dungeon generates
// them, so the JSON form can be compared cell by cell with other builds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.hpp"
#include "tool/commands.hpp"
#include "world/level_generation.hpp"
#include "world/rng.hpp"

namespace tolvane::tool {

namespace {

// Used for both the JSON rows and the printed map, so a changed character alters both. print_text
// also looks for R and H by value and spells the characters out in its legend; keep them in step.
char tile_char(world::TileKind kind) {
    switch (kind) {
        case world::TileKind::Rock:
            return '.';
        case world::TileKind::Floor:
            return '_';
        case world::TileKind::Wall:
            return '#';
        case world::TileKind::Door:
            return '+';
        case world::TileKind::LockedDoor:
            return 'L';
        case world::TileKind::OpenDoor:
            return '/';
        case world::TileKind::Rope:
            return 'R';
        case world::TileKind::Hoard:
            return 'H';
    }
    return '?';
}

// Letters for the printed map only; the JSON gives names. They must differ from those of
// tile_char, because both end up in the same rows. Custom and Dummy share the question mark.
char spawn_char(world::FighterKind kind) {
    switch (kind) {
        case world::FighterKind::Astronaut:
            return '@';
        case world::FighterKind::Slime:
            return 's';
        case world::FighterKind::Roach:
            return 'r';
        case world::FighterKind::RockMan:
            return 'm';
        case world::FighterKind::SuperiorMetalBeing:
            return 'b';
        case world::FighterKind::Custom:
        case world::FighterKind::Dummy:
            break;
    }
    return '?';
}

// The row spans the full level width, so character x is cell x; print_text relies on this when it
// marks and crops.
std::string tiles_row(const world::Level& level, std::int32_t y) {
    std::string row(world::kLevelWidth, '.');
    for (std::int32_t x = 0; x < world::kLevelWidth; ++x) row[x] = tile_char(level.tile_at(x, y).kind);
    return row;
}

// ordered_json keeps keys in the order they are added, which fixes the layout of the output. Locks
// and loot are gathered row by row, so they come out ordered by y and then x, while rooms and
// spawns keep the level's own order.
nlohmann::ordered_json level_json(std::uint64_t seed, int depth, const world::Level& level,
                                  const world::Rng& rng) {
    using nlohmann::ordered_json;
    ordered_json tiles = ordered_json::array();
    ordered_json locks = ordered_json::array();
    ordered_json loot = ordered_json::array();
    for (std::int32_t y = 0; y < world::kLevelHeight; ++y) {
        tiles.push_back(tiles_row(level, y));
        for (std::int32_t x = 0; x < world::kLevelWidth; ++x) {
            const world::Tile tile = level.tile_at(x, y);
            // The tile row shows a locked door only as L, so its value is given here with the
            // position.
            if (tile.kind == world::TileKind::LockedDoor) locks.push_back({x, y, tile.value});
            const world::Loot cell = level.loot_at(x, y);
            if (cell.kind == 1) loot.push_back({x, y, cell.amount});
        }
    }
    ordered_json rooms = ordered_json::array();
    for (const world::Room& room : level.rooms) rooms.push_back({room.x, room.y, room.w, room.h});
    ordered_json spawns = ordered_json::array();
    for (const world::FighterTemplate& spawn : level.spawns) {
        // Each inner pair begins with a string, so the library makes an object of the list instead
        // of an array.
        spawns.push_back({{"name", world::display_name(spawn.name)},
                          {"x", spawn.x},
                          {"y", spawn.y},
                          {"tile", spawn.tile}});
    }
    ordered_json out;
    out["seed"] = seed;
    out["depth"] = depth;
    out["tiles"] = std::move(tiles);
    out["locks"] = std::move(locks);
    out["loot"] = std::move(loot);
    out["rooms"] = std::move(rooms);
    out["spawns"] = std::move(spawns);
    // The generator as it stands once the whole dungeon has been generated, so it is the same for
    // every depth of one seed. As strings, large values survive readers that hold numbers as
    // doubles, exact only up to 2 to the power 53.
    out["rng"] = {{"state", std::to_string(rng.state)},
                  {"increment", std::to_string(rng.increment)}};
    return out;
}

// The map cropped to the cells that are not rock, with row numbers, spawns
// and treasure marked over the terrain, and a legend.
void print_text(std::uint64_t seed, int depth, const world::Level& level) {
    // The bounds start inside out, so the first cell that is not rock sets all four. If x1 is
    // still -1 afterwards, the level is all rock.
    std::int32_t x0 = world::kLevelWidth, y0 = world::kLevelHeight, x1 = -1, y1 = -1;
    for (std::int32_t y = 0; y < world::kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < world::kLevelWidth; ++x) {
            if (level.tile_at(x, y).kind == world::TileKind::Rock) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < world::kLevelHeight; ++y) rows.push_back(tiles_row(level, y));
    // Treasure must not hide the rope or the hoard, so those two cells keep their letter.
    const auto is_exit = [](char c) { return c == 'R' || c == 'H'; };
    for (std::int32_t y = 0; y < world::kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < world::kLevelWidth; ++x) {
            if (level.loot_at(x, y).kind == 1 && !is_exit(rows[y][x])) rows[y][x] = '$';
        }
    }
    // Marked last, so a creature covers treasure and exits alike. A spawn outside the level would
    // index past the rows; it is skipped here but still counted in the heading.
    for (const world::FighterTemplate& spawn : level.spawns) {
        if (world::Level::inside(spawn.x, spawn.y)) rows[spawn.y][spawn.x] = spawn_char(spawn.name.kind());
    }

    std::cout << "seed " << seed << ", depth " << depth << ": " << level.rooms.size() << " rooms, "
              << level.spawns.size() << " spawns";
    if (x1 < 0) {
        std::cout << ", no terrain\n";
        return;
    }
    std::cout << "; columns " << x0 << " to " << x1 << ", rows " << y0 << " to " << y1 << "\n";
    for (std::int32_t y = y0; y <= y1; ++y) {
        char label[8];
        // The number is padded to three places to keep the columns in line: row 7 prints as two
        // spaces, 7 and a space. The first character after it is column x0; with x0 at 5 and x1 at
        // 9, five characters follow.
        std::snprintf(label, sizeof label, "%3d ", static_cast<int>(y));
        std::cout << label << std::string_view(rows[y]).substr(x0, x1 - x0 + 1) << "\n";
    }
    std::cout << "\nlegend: . rock  _ floor  # wall  + door  L locked door  / open door  R rope"
                 "  H hoard\n"
                 "        $ treasure  @ astronaut  s slime  r roach  m rock man"
                 "  b superior metal being\n"
                 "        (a creature hides what lies beneath it; treasure hides the floor)\n";
}

}  // namespace

// Takes --json at any position and the other arguments in order, so "--json 7 2" equals "7 2
// --json". Each refusal prints its own reason and returns kBadUsage, upon which the dispatcher
// adds the usage lines.
int run_level_command(std::span<char*> args) {
    bool json = false;
    std::vector<std::string_view> positional;
    for (const char* arg : args) {
        const std::string_view text = arg;
        if (text == "--json") {
            json = true;
        } else {
            positional.push_back(text);
        }
    }
    if (positional.size() != 2) {
        std::cerr << "tolvane-tool level: expected SEED and DEPTH\n";
        return kBadUsage;
    }
    const auto seed = parse_decimal<std::uint64_t>(positional[0]);
    if (!seed) {
        std::cerr << "tolvane-tool level: SEED must be a decimal number from 0 to "
                     "18446744073709551615\n";
        return kBadUsage;
    }
    // DEPTH counts from zero and is used directly as the index into the levels, unlike the depth
    // in status_text, which is one higher. The message spells the range out, so it has to follow
    // kLevelCount.
    const auto depth = parse_decimal<int>(positional[1], 0, world::kLevelCount - 1);
    if (!depth) {
        std::cerr << "tolvane-tool level: DEPTH must be 0, 1, 2 or 3\n";
        return kBadUsage;
    }

    world::Rng rng = world::Rng::from_seed(*seed);
    const std::vector<world::Level> levels = world::generate_levels(rng);
    const world::Level& level = levels[static_cast<std::size_t>(*depth)];
    if (json) {
        std::cout << level_json(*seed, *depth, level, rng).dump() << "\n";
    } else {
        print_text(*seed, *depth, level);
    }
    // Flushing first brings a failed write, such as on a full disk, into the stream's state, which
    // then decides the exit status.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace tolvane::tool
