// Runs tolvane-tool level as a developer or a comparison script would.
#include <gtest/gtest.h>

#include "tool/tool_runner.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace level_command_test {

namespace fs = std::filesystem;
using nlohmann::json;

using Output = tolvane::testing::ToolOutput;

class LevelCommand : public tolvane::testing::ToolTest {
  protected:
    // Runs the command for one seed and depth and parses its standard output. The checks before
    // the parse do not stop the test, so a failed run is first reported with its error text, and
    // json::parse then throws on output that is not JSON.
    json level_json(const std::string& seed, int depth) {
        const Output run = tool("level " + seed + " " + std::to_string(depth) + " --json");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        return json::parse(run.out);
    }
};

// The shape every level's JSON must have, and what the keys must agree on.
void check_shape(const json& level, int depth) {
    std::vector<std::string> keys;
    for (const auto& item : level.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"depth", "locks", "loot", "rng", "rooms", "seed",
                                              "spawns", "tiles"}))
        << "exactly these keys (listed in the parser's sorted order)";
    EXPECT_EQ(level["depth"], depth);

    const json& tiles = level["tiles"];
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with its own checks.
    ASSERT_EQ(tiles.size(), 128u);
    // Collected row by row and left to right, so the index-by-index comparison below also demands
    // that the tool lists its locks in that order.
    json locks = json::array();
    int exits = 0;
    for (std::size_t y = 0; y < 128; ++y) {
        const std::string row = tiles[y];
        ASSERT_EQ(row.size(), 128u);
        EXPECT_EQ(row.find_first_not_of("._#+L/RH"), std::string::npos) << row;
        for (std::size_t x = 0; x < 128; ++x) {
            if (x == 0 || y == 0 || x == 127 || y == 127) {
                EXPECT_TRUE(row[x] == '.' || row[x] == '#') << "map edge at " << x << "," << y;
            }
            if (row[x] == 'L') locks.push_back({x, y});
            // Depths 0 to 2 must hold one R and depth 3 one H; the comparison adds 1 for each
            // matching cell.
            exits += row[x] == (depth < 3 ? 'R' : 'H');
        }
    }
    EXPECT_EQ(exits, 1);

    ASSERT_EQ(level["locks"].size(), locks.size());
    for (std::size_t i = 0; i < locks.size(); ++i) {
        const json& lock = level["locks"][i];
        ASSERT_EQ(lock.size(), 3u);
        EXPECT_EQ(lock[0], locks[i][0]);
        EXPECT_EQ(lock[1], locks[i][1]);
        EXPECT_GE(lock[2], 14);
        // The upper bound grows with depth: 16 at depth 0 and 22 at depth 3, where the reference
        // dungeon's lock at (48, 65) reaches it.
        EXPECT_LE(lock[2], 2 * depth + 16);
    }

    std::int64_t previous = -1;
    for (const json& pile : level["loot"]) {
        ASSERT_EQ(pile.size(), 3u);
        // Turns the cell into one number, row first: a pile at x 5, y 2 gives 2 * 128 + 5 = 261.
        // Because each value must exceed the one before, two piles on the same cell fail as well.
        // Starting from -1 lets cell 0 pass this check.
        const std::int64_t at = pile[1].get<std::int64_t>() * 128 + pile[0].get<std::int64_t>();
        EXPECT_GT(at, previous) << "row-major order";
        previous = at;
        EXPECT_GE(pile[2], 1);
        EXPECT_LE(pile[2], 7);
        const char cell =
            tiles[pile[1].get<std::size_t>()].get<std::string>()[pile[0].get<std::size_t>()];
        EXPECT_TRUE(cell == '_' || cell == 'R' || cell == 'H') << pile;
    }

    // At least 8 rooms at depth 0 and 17 at depth 3; this is a minimum, and the reference level at
    // depth 0 has ten.
    EXPECT_GE(level["rooms"].size(), static_cast<std::size_t>(3 * depth + 8));
    for (const json& room : level["rooms"]) EXPECT_EQ(room.size(), 4u);

    ASSERT_FALSE(level["spawns"].empty());
    // The player comes first in the list and stands on the same cell whatever the seed or depth;
    // other code here relies on (64, 63) too.
    EXPECT_EQ(level["spawns"][0], (json{{"name", "Astronaut"}, {"x", 64}, {"y", 63}, {"tile", 3}}));
    for (const json& spawn : level["spawns"]) {
        EXPECT_EQ(spawn.size(), 4u);
        EXPECT_TRUE(spawn["name"].is_string());
    }

    EXPECT_TRUE(level["rng"]["state"].is_string());
    EXPECT_TRUE(level["rng"]["increment"].is_string());
}

TEST_F(LevelCommand, JsonDescribesEveryLevelOfAReferenceDungeon) {
    // Worked out independently from the generation rules (as in the world tests).
    const json rng = {{"state", "7025154046279402339"}, {"increment", "13264228356429297899"}};
    // One list per depth, each lock as x, y and its third number, ordered by row and then column:
    // at depth 1, (71, 49) precedes (55, 50) because row 49 comes first.
    const json locks[4] = {
        {{66, 66, 15}, {54, 71, 14}},
        {{71, 49, 16}, {55, 50, 14}, {71, 54, 16}, {69, 77, 15}},
        {{54, 39, 15}, {62, 45, 20}, {71, 49, 19}, {87, 60, 16}, {73, 66, 15}, {86, 66, 15}},
        {{53, 31, 15},
         {62, 38, 19},
         {75, 61, 16},
         {48, 65, 22},
         {77, 66, 16},
         {49, 70, 17},
         {71, 78, 19},
         {62, 82, 21}},
    };
    // Pairs are x then y, while tiles is indexed by row first, hence [ey][ex] below.
    const int exits[4][2] = {{58, 46}, {53, 74}, {55, 41}, {54, 34}};
    for (int depth = 0; depth < 4; ++depth) {
        SCOPED_TRACE(depth);
        const json level = level_json("42", depth);
        check_shape(level, depth);
        EXPECT_EQ(level["seed"], 42);
        EXPECT_EQ(level["rng"], rng) << "the state after all four levels, whatever the depth";
        EXPECT_EQ(level["locks"], locks[depth]);
        const auto [ex, ey] = exits[depth];
        EXPECT_EQ(level["tiles"][ey].get<std::string>()[ex], depth < 3 ? 'R' : 'H');
    }
    const json first = level_json("42", 0);
    EXPECT_EQ(first["rooms"], (json{{60, 61, 8, 5},
                                    {62, 55, 6, 5},
                                    {51, 61, 8, 5},
                                    {54, 55, 7, 5},
                                    {53, 67, 5, 4},
                                    {61, 50, 4, 4},
                                    {52, 50, 6, 4},
                                    {57, 45, 7, 4},
                                    {49, 72, 7, 4},
                                    {61, 67, 8, 4}}));
    // Entry 0 is the player, already checked by check_shape, so entry 1 is the first creature
    // after it.
    EXPECT_EQ(first["spawns"][1], (json{{"name", "Slime"}, {"x", 56}, {"y", 58}, {"tile", 16}}));
}

TEST_F(LevelCommand, TakesTheWholeSeedRange) {
    // This seed is 2^64 - 1, the largest an unsigned 64-bit number can hold, on the deepest level.
    const json level = level_json("18446744073709551615", 3);
    check_shape(level, 3);
    EXPECT_EQ(level["seed"].get<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(level_json("18446744073709551615", 3), level) << "same seed, same output";
    // The neighbouring seed must give another map. Passed through a double, both seeds would round
    // to 2^64 and the maps would be the same.
    EXPECT_NE(level_json("18446744073709551614", 3)["tiles"], level["tiles"]);
}

TEST_F(LevelCommand, TextMapMarksThePlayerAtItsCell) {
    const Output run = tool("level 42 0");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string header;
    std::getline(lines, header);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(header, m, std::regex(R"(columns (\d+) to (\d+), rows (\d+) to (\d+))")))
        << header;
    // Both ends of each range are inclusive, so the width is x1 - x0 + 1 and the row count below
    // is y1 - y0 + 1.
    const int x0 = std::stoi(m[1]), x1 = std::stoi(m[2]), y0 = std::stoi(m[3]),
              y1 = std::stoi(m[4]);

    // The text map must agree with the JSON terrain wherever nothing is marked.
    const json level = level_json("42", 0);
    int rows = 0;
    bool player_seen = false;
    // The map ends at the first blank line, so text that follows it is not read as rows.
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        ++rows;
        // The first three characters hold the row number, which stoi reads past leading spaces;
        // the cells begin at offset 4, after one separator.
        const int y = std::stoi(line.substr(0, 3));
        const std::string cells = line.substr(4);
        ASSERT_EQ(static_cast<int>(cells.size()), x1 - x0 + 1);
        const std::string terrain = level["tiles"][y];
        for (int x = x0; x <= x1; ++x) {
            const char shown = cells[static_cast<std::size_t>(x - x0)];
            // The player's mark hides the terrain under it, so this cell is tested for '@' alone.
            // Cells showing one of the marks $, s, r, m or b are skipped for the same reason.
            if (x == 64 && y == 63) {
                player_seen = shown == '@';
            } else if (std::string("$srmb").find(shown) == std::string::npos) {
                EXPECT_EQ(shown, terrain[static_cast<std::size_t>(x)]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(rows, y1 - y0 + 1);
    // Also fails when the printed window leaves out the player's cell, since the flag is then
    // never set.
    EXPECT_TRUE(player_seen);
    EXPECT_NE(run.out.find("legend"), std::string::npos);
}

TEST_F(LevelCommand, BadUsageExitsWithTwoAndExplainsOnStandardError) {
    // Besides missing, extra and misspelt arguments, these sit just outside the accepted ranges:
    // depth 4 and -1 around 0 to 3, and seed 2^64, one past the largest. Hexadecimal is refused as
    // well.
    const char* cases[] = {
        "",
        "bogus",
        "level",
        "level 1",
        "level x 0",
        "level 1 4",
        "level 1 -1",
        "level -1 0",
        "level 1 0 extra",
        "level 18446744073709551616 0",
        "level 0x10 1",
        "level 1 0 --jsn",
    };
    for (const char* args : cases) {
        const Output run = tool(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_TRUE(run.out.empty()) << args;
        EXPECT_NE(run.err.find("tolvane-tool level SEED DEPTH [--json]"), std::string::npos)
            << args;
    }
}

}  // namespace level_command_test
