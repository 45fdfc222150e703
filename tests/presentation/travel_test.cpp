#include "presentation/modes/travel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game_driver.hpp"
#include "view/fog.hpp"
#include "world/player_actions.hpp"
#include "support/level_fixture.hpp"

namespace tolvane::presentation {
namespace travel_test {

using testing::GameDriver;

constexpr int kMaxFrames = 3000;

// The real game frame on a hand-made level: the generated current level is
// replaced by the rooms given (all else rock) and only the player is kept,
// so what the travel meets is known cell by cell.
class TravelTest : public ::testing::Test {
public:  // the stop rules' table reaches in through lambdas
    void SetUp() override { ASSERT_TRUE(driver.ready()); }

    Dungeon& dungeon() { return driver.game.dungeon(); }

    void use_level(const std::vector<Room>& rooms, Cell player) {
        Dungeon fresh = Dungeon::create(7);
        spare_enemy_ = fresh.fighters.at(1);
        Level& level = fresh.current_level();
        std::fill(level.tiles.begin(), level.tiles.end(), Tile{});
        std::fill(level.loot.begin(), level.loot.end(), Loot{});
        level.rooms = rooms;
        for (const Room& room : rooms) testing::carve(level, room.x, room.y, room.w, room.h);
        fresh.fighters.resize(1);
        fresh.behaviours.resize(1);
        fresh.player().x = player.x;
        fresh.player().y = player.y;
        dungeon() = std::move(fresh);
        // The sight starts from the cell the player stands on.
        driver.game.animation().reset(dungeon());
        driver.game.animation().observe(dungeon().player());
    }

    // An enemy that never acts of its own accord.
    void add_idle_enemy(Cell at) {
        Fighter enemy = spare_enemy_;
        enemy.x = at.x;
        enemy.y = at.y;
        enemy.id = dungeon().fighters.size();
        dungeon().fighters.push_back(enemy);
        dungeon().behaviours.push_back(Behaviour{BehaviourKind::Idle});
    }

    void set(Cell cell, TileKind kind) { testing::set_kind(dungeon().current_level(), cell.x, cell.y, kind); }

    // Draws one frame (the camera jumps to the player's room) and keeps the
    // starting point for the replay check.
    void begin() {
        driver.frame();
        start_ = dungeon();
    }

    void right_click(Cell cell) {
        const Camera camera = driver.game.camera();
        driver.click(cell.x * 64 - camera.x + 32, cell.y * 64 - camera.y + 32, SDL_BUTTON_RIGHT);
    }

    // Frames until the travel is over; `during` runs before each frame.
    void run_travel(const std::function<void()>& during = {}) {
        driver.frame();  // the click
        for (int i = 0; i < kMaxFrames && driver.game.travel().active(); ++i) {
            if (during) during();
            driver.frame();
        }
        ASSERT_FALSE(driver.game.travel().active()) << "the travel never ended";
    }

    std::vector<PlayerAction> new_actions() {
        const auto& all = dungeon().actions;
        return {all.begin() + static_cast<std::ptrdiff_t>(start_.actions.size()), all.end()};
    }

    Cell player_cell() { return Cell{dungeon().player().x, dungeon().player().y}; }

    // The actions the travel made, applied to the starting point as a replay
    // applies them, give the same dungeon.
    void expect_replays() {
        Dungeon replay = start_;
        for (const PlayerAction& action : new_actions()) {
            apply(replay, action);
        }
        EXPECT_TRUE(replay.same_state(dungeon()));
    }

    GameDriver driver;
    Dungeon start_;
    Fighter spare_enemy_;
};

std::vector<PlayerAction> repeat(PlayerAction action, std::size_t times) { return std::vector<PlayerAction>(times, action); }

// Room A: interior 60..64 by 60..64; room B to its right: 66..70 by 60..64;
// they share the wall column 65, with an open door at (65, 62).
const std::vector<Room> kTwoRooms{Room{60, 60, 5, 5}, Room{66, 60, 5, 5}};
constexpr Cell kSharedDoor{65, 62};

TEST_F(TravelTest, WalksTheShortestPathOneMovePerStepAnimation) {
    use_level({Room{60, 60, 8, 5}}, Cell{60, 62});
    begin();
    right_click(Cell{66, 62});
    driver.frame();
    ASSERT_TRUE(driver.game.travel().active());
    EXPECT_EQ(dungeon().actions.size(), start_.actions.size() + 1);  // the first move at once
    // The next move waits for the step animation (0.15 s, about 9 frames).
    for (int i = 0; i < 5; ++i) driver.frame();
    EXPECT_EQ(dungeon().actions.size(), start_.actions.size() + 1);

    run_travel();
    EXPECT_EQ(new_actions(), repeat(PlayerAction::right(), 6));
    EXPECT_EQ(player_cell(), (Cell{66, 62}));
    expect_replays();
}

TEST_F(TravelTest, AClosedDoorIsBumpedOpenThenWalkedInto) {
    use_level(kTwoRooms, Cell{62, 61});
    set(kSharedDoor, TileKind::Door);
    begin();
    right_click(kSharedDoor);
    run_travel();
    // (62, 62), (63, 62), (64, 62) (down comes before right among equal
    // walks), then the bump: the door opens and the player stays; then in.
    const std::vector<PlayerAction> expected{PlayerAction::down(), PlayerAction::right(), PlayerAction::right(),
                                             PlayerAction::right(), PlayerAction::right()};
    EXPECT_EQ(new_actions(), expected);
    EXPECT_EQ(player_cell(), kSharedDoor);
    EXPECT_EQ(dungeon().current_level().tile_at(kSharedDoor.x, kSharedDoor.y).kind, TileKind::OpenDoor);
    expect_replays();
}

TEST_F(TravelTest, AClickThatCannotBeTravelledDoesNothing) {
    use_level(kTwoRooms, Cell{61, 62});
    set(kSharedDoor, TileKind::Door);  // room B stays unseen
    // Rock lets sight through but cannot be walked: the cells right of it are
    // seen and out of reach.
    for (std::int32_t y = 60; y <= 64; ++y) set(Cell{63, y}, TileKind::Rock);
    struct Case {
        const char* what;
        Cell cell;
    };
    const Case cases[] = {
        {"a wall", Cell{62, 59}},
        {"an unseen cell", Cell{69, 60}},
        {"a seen, unreachable cell", Cell{64, 62}},
        {"the player's own cell", Cell{61, 62}},
        {"a cell outside the view", Cell{61, 20}},
    };
    begin();
    const auto& level = dungeon().current_level();
    const ViewWindow window = view_window(driver.game.camera(), 800, 600);
    ASSERT_TRUE(cell_shown(level, driver.game.animation().level(), window, 64, 62, false, false));
    ASSERT_FALSE(cell_shown(level, driver.game.animation().level(), window, 69, 60, false, false));
    for (const Case& c : cases) {
        right_click(c.cell);
        driver.frame();
        EXPECT_FALSE(driver.game.travel().active()) << c.what;
        for (int i = 0; i < 20; ++i) driver.frame();
        EXPECT_EQ(dungeon().actions.size(), start_.actions.size()) << c.what;
    }
}

TEST_F(TravelTest, EachStopRuleEndsTheTravelBeforeTheNextMove) {
    struct Case {
        const char* what;
        std::function<void(TravelTest&)> interrupt;
    };
    const Case cases[] = {
        {"lost health", [](TravelTest& t) { t.dungeon().player().health -= 1; }},
        {"level-up pending", [](TravelTest& t) { t.dungeon().level_up_pending = true; }},
        {"standing on the rope", [](TravelTest& t) { t.set(t.player_cell(), TileKind::Rope); }},
        {"a wall ahead", [](TravelTest& t) { t.set(t.driver.game.travel().path().front(), TileKind::Wall); }},
        {"a locked door ahead",
         [](TravelTest& t) { t.set(t.driver.game.travel().path().front(), TileKind::LockedDoor); }},
        {"an enemy in the room", [](TravelTest& t) { t.add_idle_enemy(Cell{67, 64}); }},
        {"an enemy next to the player",
         [](TravelTest& t) { t.add_idle_enemy(Cell{t.player_cell().x + 1, t.player_cell().y + 1}); }},
        {"a key (Tab)", [](TravelTest& t) { t.driver.press(SDLK_TAB); }},
        {"F1", [](TravelTest& t) { t.driver.press(SDLK_F1); }},
        {"F3", [](TravelTest& t) { t.driver.press(SDLK_F3); }},
        {"a left click", [](TravelTest& t) { t.driver.click(5, 300); }},
        {"the right button pressed", [](TravelTest&) {
             SDL_Event event{};
             event.type = SDL_MOUSEBUTTONDOWN;
             event.button.button = SDL_BUTTON_RIGHT;
             SDL_PushEvent(&event);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_level({Room{60, 60, 8, 5}}, Cell{60, 62});
        begin();
        right_click(Cell{67, 62});
        driver.frame();
        // Two moves made, the third waiting for the step animation.
        while (dungeon().actions.size() < start_.actions.size() + 2) driver.frame();
        ASSERT_TRUE(driver.game.travel().active());
        const std::size_t made = dungeon().actions.size();
        c.interrupt(*this);
        for (int i = 0; i < 30; ++i) driver.frame();  // three step animations
        EXPECT_FALSE(driver.game.travel().active());
        EXPECT_EQ(dungeon().actions.size(), made);
    }
}

TEST_F(TravelTest, AnEnemyAboutStopsTheWalk) {
    struct Case {
        const char* what;
        Cell enemy;
        std::size_t moves;
        Cell stop;
    };
    const Case cases[] = {
        // Into room B: the enemy in its far corner shares the room after 5 moves.
        {"in the room entered", Cell{70, 64}, 5, Cell{66, 62}},
        // On the door cell (no room) the enemy is diagonally next to the player.
        {"next to the doorway", Cell{66, 63}, 4, kSharedDoor},
        // Already in the player's room: not a single move.
        {"in the player's room", Cell{60, 60}, 0, Cell{61, 62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_level(kTwoRooms, Cell{61, 62});
        set(kSharedDoor, TileKind::OpenDoor);
        add_idle_enemy(c.enemy);
        begin();
        right_click(Cell{69, 62});
        run_travel();
        EXPECT_EQ(new_actions(), repeat(PlayerAction::right(), c.moves));
        EXPECT_EQ(player_cell(), c.stop);
        expect_replays();
    }
}

TEST_F(TravelTest, TheRecordOfATravelOnAGeneratedLevelReplaysFromTheSeed) {
    // A generated run whose start room holds no living enemy; the travel
    // goes to the seen floor cell of that room farthest from the player.
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        Dungeon candidate = Dungeon::create(seed);
        const Fighter& player = candidate.player();
        const Room* room = candidate.current_level().room_at(player.x, player.y);
        ASSERT_NE(room, nullptr);
        const bool quiet = std::none_of(candidate.fighters.begin() + 1, candidate.fighters.end(),
                                        [&](const Fighter& f) { return f.health > 0 && room->contains(f.x, f.y); });
        if (!quiet) continue;
        dungeon() = candidate;
        begin();
        const ViewWindow window = view_window(driver.game.camera(), 800, 600);
        Cell goal{player.x, player.y};
        std::int32_t best = 0;
        for (std::int32_t y = room->y; y < room->y + room->h; ++y) {
            for (std::int32_t x = room->x; x < room->x + room->w; ++x) {
                const std::int32_t far = std::abs(x - player.x) + std::abs(y - player.y);
                if (far > best && dungeon().current_level().tile_at(x, y).kind == TileKind::Floor &&
                    cell_shown(dungeon().current_level(), driver.game.animation().level(), window, x, y, false, false)) {
                    best = far;
                    goal = Cell{x, y};
                }
            }
        }
        if (best < 3) continue;
        right_click(goal);
        run_travel();
        ASSERT_GE(new_actions().size(), static_cast<std::size_t>(best));
        EXPECT_EQ(player_cell(), goal);

        Dungeon replay = Dungeon::create(seed);
        for (const PlayerAction& action : dungeon().actions) {
            apply(replay, action);
        }
        EXPECT_TRUE(replay.same_state(dungeon()));
        return;
    }
    FAIL() << "no generated run with a quiet start room";
}

}  // namespace travel_test
}  // namespace tolvane::presentation
