#include "presentation/modes/game_frame.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game_driver.hpp"
#include "world/level.hpp"
#include "view/cell_geometry.hpp"
#include "view/fighter_pose.hpp"
#include "support/test_directory.hpp"

namespace tolvane::presentation {
namespace game_frame_test {

using testing::GameDriver;

constexpr std::pair<std::int32_t, std::int32_t> offset_of(ActionKind kind) {
    switch (kind) {
        case ActionKind::Up: return {0, -1};
        case ActionKind::Down: return {0, 1};
        case ActionKind::Left: return {-1, 0};
        default: return {1, 0};
    }
}

bool free_floor(const Dungeon& dungeon, std::int32_t x, std::int32_t y) {
    if (dungeon.current_level().tile_at(x, y).kind != TileKind::Floor) return false;
    for (const Fighter& fighter : dungeon.fighters) {
        if (fighter.x == x && fighter.y == y) return false;
    }
    return true;
}

// A fresh run whose player can walk one cell in the given direction.
Dungeon dungeon_with_free_step(ActionKind kind) {
    const auto [dx, dy] = offset_of(kind);
    for (std::uint64_t seed = 1; seed < 100; ++seed) {
        Dungeon dungeon = Dungeon::create(seed);
        const Fighter& player = dungeon.player();
        if (free_floor(dungeon, player.x + dx, player.y + dy)) return dungeon;
    }
    ADD_FAILURE() << "no run with a free first step";
    return Dungeon::create(1);
}

std::pair<std::int32_t, std::int32_t> find_tile(const Level& level, TileKind kind) {
    for (std::int32_t y = 0; y < kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < kLevelWidth; ++x) {
            if (level.tile_at(x, y).kind == kind) return {x, y};
        }
    }
    ADD_FAILURE() << "no such tile";
    return {0, 0};
}

// The room's centre framed above the log band; when the player's cell would
// end below the top of the log panel (row height - 202), the camera moves down
// until it ends there.
Camera wanted_camera(const Dungeon& dungeon, std::int32_t width, std::int32_t height) {
    const Fighter& player = dungeon.player();
    const Room* room = dungeon.current_level().room_at(player.x, player.y);
    EXPECT_NE(room, nullptr);
    const auto [x, y] = view::room_centre_px(*room);
    Camera camera{x - width / 2, y - (height - 150) / 2};
    const std::int32_t below_panel = player.y * 64 + 64 - camera.y - (height - 202);
    if (below_panel > 0) camera.y += below_panel;
    return camera;
}

struct MovementKey {
    SDL_Keycode key;
    ActionKind kind;
};

class GameFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(driver.ready()); }
    GameDriver driver;
};

TEST_F(GameFrameTest, SetUpCreatesARunAndAimsTheCameraAtThePlayersRoom) {
    const Dungeon& dungeon = driver.game.dungeon();
    ASSERT_FALSE(dungeon.levels.empty());
    EXPECT_LT(dungeon.seed, 1'000'000'000u);  // the sub-second part of the start-up time
    const Fighter& player = dungeon.player();
    const Room* room = dungeon.current_level().room_at(player.x, player.y);
    ASSERT_NE(room, nullptr);
    const auto [x, y] = view::room_centre_px(*room);
    EXPECT_EQ(driver.game.camera_target(), (Camera{x, y}));
}

// The first run is made while SDL starts, from the start instant: its seed is
// the sub-second part of the nanoseconds elapsed since then, read when it is
// made. Worked examples: 3.25 s after the start gives 250 000 000; a start
// instant 0.4 s ahead (-400 000 000 ns) gives 600 000 000; both plus the
// moment the call takes.
TEST(GameFrameFirstRun, SeedIsTheChosenOneOrTheSubSecondPartOfTheTimeSinceTheStart) {
    using namespace std::chrono;
    constexpr std::uint64_t slack = 200'000'000;  // a slow machine's moment
    const auto now = steady_clock::now();
    const std::uint64_t after = GameFrame::make_first_run(std::nullopt, now - milliseconds(3250)).seed;
    EXPECT_GE(after, 250'000'000u);
    EXPECT_LT(after, 250'000'000u + slack);
    const std::uint64_t ahead = GameFrame::make_first_run(std::nullopt, steady_clock::now() + milliseconds(400)).seed;
    EXPECT_GE(ahead, 600'000'000u);
    EXPECT_LT(ahead, 600'000'000u + slack);
    for (const std::uint64_t chosen : {std::uint64_t{0}, std::uint64_t{42}, std::uint64_t{20261215}}) {
        const Dungeon run = GameFrame::make_first_run(chosen, now - milliseconds(3250));
        EXPECT_EQ(run.seed, chosen);
        EXPECT_TRUE(run.same_state(Dungeon::create(chosen))) << chosen;
    }
}

// The seed given for the first run is the one its leaderboard table is
// fetched for; the day's seed is told apart from a seed that looks like a date.
TEST(GameFrameFirstRun, AChosenSeedIsTheSeedOfTheLeaderboardTable) {
    struct Case {
        std::optional<std::uint64_t> seed;
        bool daily;
        std::optional<leaderboard::ChosenSeed> chosen;
    };
    const Case cases[] = {
        {std::nullopt, false, std::nullopt},
        {42, false, leaderboard::ChosenSeed{42, false}},
        {20261215, false, leaderboard::ChosenSeed{20261215, false}},
        {20261215, true, leaderboard::ChosenSeed{20261215, true}},
    };
    for (const Case& c : cases) {
        GameFrame game(c.seed, std::nullopt, c.daily);
        EXPECT_EQ(game.leaderboard_client().chosen_seed(), c.chosen) << c.seed.value_or(0) << " " << c.daily;
    }
}

// A run made beforehand is the one played, whatever the seed the frame was
// given, and set-up aims the camera at it as at a run of its own.
TEST(GameFrameFirstRun, ARunMadeBeforehandIsTakenAsItIs) {
    GameDriver driver(800, 600, 7, Dungeon::create(4321));
    ASSERT_TRUE(driver.ready());
    const Dungeon& dungeon = driver.game.dungeon();
    EXPECT_EQ(dungeon.seed, 4321u);
    EXPECT_TRUE(dungeon.same_state(Dungeon::create(4321)));
    const Fighter& player = dungeon.player();
    const Room* room = dungeon.current_level().room_at(player.x, player.y);
    ASSERT_NE(room, nullptr);
    const auto [x, y] = view::room_centre_px(*room);
    EXPECT_EQ(driver.game.camera_target(), (Camera{x, y}));
}

TEST_F(GameFrameTest, EachMovementKeyPerformsOneActionAndMovesTheObserver) {
    const MovementKey keys[] = {
        {SDLK_w, ActionKind::Up},      {SDLK_k, ActionKind::Up},      {SDLK_UP, ActionKind::Up},
        {SDLK_s, ActionKind::Down},    {SDLK_j, ActionKind::Down},    {SDLK_DOWN, ActionKind::Down},
        {SDLK_a, ActionKind::Left},    {SDLK_h, ActionKind::Left},    {SDLK_LEFT, ActionKind::Left},
        {SDLK_d, ActionKind::Right},   {SDLK_l, ActionKind::Right},   {SDLK_RIGHT, ActionKind::Right},
    };
    for (const MovementKey& key : keys) {
        SCOPED_TRACE(SDL_GetKeyName(key.key));
        driver.game.dungeon() = dungeon_with_free_step(key.kind);
        const Fighter start = driver.game.dungeon().player();
        const auto [dx, dy] = offset_of(key.kind);

        driver.press(key.key);
        driver.frame();

        const Dungeon& dungeon = driver.game.dungeon();
        ASSERT_EQ(dungeon.actions.size(), 1u);
        EXPECT_EQ(dungeon.actions[0].kind, key.kind);
        EXPECT_EQ(dungeon.round, 2u);
        EXPECT_EQ(dungeon.player().x, start.x + dx);
        EXPECT_EQ(dungeon.player().y, start.y + dy);
        EXPECT_EQ(driver.game.animation().level().observer_x, start.x + dx);
        EXPECT_EQ(driver.game.animation().level().observer_y, start.y + dy);
    }
}

TEST_F(GameFrameTest, MovementIsIgnoredOnTheRopeWithALevelUpPendingAndAfterDeath) {
    struct Case {
        const char* name;
        void (*arrange)(Dungeon&);
    };
    const Case cases[] = {
        {"on the rope",
         [](Dungeon& d) {
             const auto [x, y] = find_tile(d.current_level(), TileKind::Rope);
             d.player().x = x;
             d.player().y = y;
         }},
        {"level-up pending", [](Dungeon& d) { d.level_up_pending = true; }},
        {"dead", [](Dungeon& d) { d.player().health = 0; }},
        {"below zero health", [](Dungeon& d) { d.player().health = -3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dungeon dungeon = dungeon_with_free_step(ActionKind::Right);
        c.arrange(dungeon);
        // The rope case may descend in this frame: no step animation is running.
        const Fighter before = dungeon.player();
        driver.game.dungeon() = dungeon;

        for (SDL_Keycode key : {SDLK_d, SDLK_w, SDLK_LEFT, SDLK_j}) driver.press(key);
        driver.frame();

        const Dungeon& after = driver.game.dungeon();
        EXPECT_TRUE(after.actions.empty());
        EXPECT_EQ(after.round, 1u);
        if (after.level_index == 0) {
            EXPECT_EQ(after.player().x, before.x);
            EXPECT_EQ(after.player().y, before.y);
        }
    }
}

TEST_F(GameFrameTest, DescentWaitsForTheMoveAnimationAndTheCameraJumpsOnArrival) {
    // Stand the player next to the rope and step onto it.
    Dungeon dungeon;
    ActionKind step = ActionKind::Up;
    for (std::uint64_t seed = 1; seed < 100; ++seed) {
        dungeon = Dungeon::create(seed);
        const auto [rx, ry] = find_tile(dungeon.current_level(), TileKind::Rope);
        bool placed = false;
        for (ActionKind kind : {ActionKind::Up, ActionKind::Down, ActionKind::Left, ActionKind::Right}) {
            const auto [dx, dy] = offset_of(kind);
            if (free_floor(dungeon, rx - dx, ry - dy)) {
                dungeon.player().x = rx - dx;
                dungeon.player().y = ry - dy;
                step = kind;
                placed = true;
                break;
            }
        }
        if (placed) break;
    }
    driver.game.dungeon() = dungeon;
    driver.frame();

    const SDL_Keycode key = step == ActionKind::Up     ? SDLK_UP
                            : step == ActionKind::Down ? SDLK_DOWN
                            : step == ActionKind::Left ? SDLK_LEFT
                                                       : SDLK_RIGHT;
    driver.press(key);
    driver.frame();
    ASSERT_EQ(driver.game.dungeon().actions.size(), 1u);
    ASSERT_EQ(driver.game.dungeon().current_level().tile_at(driver.game.dungeon().player().x,
                                                               driver.game.dungeon().player().y).kind,
              TileKind::Rope);
    EXPECT_EQ(driver.game.dungeon().level_index, 0u) << "descended before the step was seen";

    int frames_on_rope = 1;
    while (driver.game.dungeon().level_index == 0 && frames_on_rope < 600) {
        driver.press(key);  // ignored while waiting on the rope
        driver.frame();
        ++frames_on_rope;
    }
    const Dungeon& below = driver.game.dungeon();
    ASSERT_EQ(below.level_index, 1u);
    EXPECT_GT(frames_on_rope, 2);
    EXPECT_EQ(below.actions.size(), 1u);
    EXPECT_TRUE(below.just_arrived);
    EXPECT_TRUE(below.level_up_pending);
    // In the frame of the descent the camera is already on the new start room.
    EXPECT_EQ(driver.game.camera(), wanted_camera(below, 800, 600));
}

TEST_F(GameFrameTest, CameraGlidesAtAThousandPixelsPerSecondAndStopsOnTarget) {
    struct Case {
        Camera offset;    // start position minus the wanted position
        Camera expected;  // after one frame of 0.01667 s, minus the wanted position
    };
    // 1000 * 0.01667 = 16.67 px this frame, split along the direction of travel:
    // (300, 400) is 500 away, so x moves 16.67 * 0.6 = 10.002 -> 10 and y 13.336 -> 13.
    const Case cases[] = {
        {{300, 400}, {290, 387}},
        {{-300, -400}, {-290, -387}},
        {{0, 100}, {0, 84}},      // y alone takes the whole 16.67 -> 16
        {{3, -2}, {0, 0}},        // arrives without overshooting
        {{1000, 1}, {984, 0}},    // the short axis still moves at least 1 pixel
    };
    for (const Case& c : cases) {
        GameDriver fresh;
        ASSERT_TRUE(fresh.ready());
        Dungeon& dungeon = fresh.game.dungeon();
        dungeon.just_arrived = false;
        const Camera wanted = wanted_camera(dungeon, 800, 600);
        fresh.game.set_camera(Camera{wanted.x + c.offset.x, wanted.y + c.offset.y});
        fresh.frame();  // the first frame's dt is 0.01667
        EXPECT_EQ(fresh.game.camera(), (Camera{wanted.x + c.expected.x, wanted.y + c.expected.y}))
            << "offset " << c.offset.x << ", " << c.offset.y;
    }
}

TEST_F(GameFrameTest, CameraJumpsWhileTheLevelIsFreshlyEntered) {
    Dungeon& dungeon = driver.game.dungeon();
    dungeon.just_arrived = true;
    const Camera wanted = wanted_camera(dungeon, 800, 600);
    driver.game.set_camera(Camera{wanted.x + 5000, wanted.y - 7000});
    driver.frame();
    EXPECT_EQ(driver.game.camera(), wanted);
}

TEST_F(GameFrameTest, ThePlayerOnARoomsBottomRowIsNeverUnderTheLogPanel) {
    // At 800 x 600 the room's centre sits at row 225 + 64 of the window, so a
    // room five or more cells tall reaches below the panel's top at row 398.
    // The player on its bottom row keeps the cell (and the pips above it)
    // clear of the panel; on its middle row the room is framed as always.
    Dungeon dungeon;
    const Room* room = nullptr;
    for (std::uint64_t seed = 1; seed < 100 && room == nullptr; ++seed) {
        dungeon = Dungeon::create(seed);
        const Fighter& player = dungeon.player();
        const Room* start = dungeon.current_level().room_at(player.x, player.y);
        if (start != nullptr && start->h >= 5) room = start;
    }
    ASSERT_NE(room, nullptr);
    const Room start = *room;
    const auto [cx, cy] = view::room_centre_px(start);
    const Camera framed{cx - 400, cy - 225};

    struct Case {
        std::int32_t row;
        std::int32_t camera_y;
    };
    const std::int32_t bottom = start.y + start.h - 1;
    const Case cases[] = {
        {start.y + start.h / 2, framed.y},    // the middle row: the room's own framing
        {bottom, (bottom + 1) * 64 - 398},    // the bottom row ends right on the panel's top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Dungeon placed = dungeon;
        placed.fighters.resize(1);
        placed.behaviours.resize(1);
        placed.player().y = c.row;
        placed.just_arrived = true;
        driver.game.dungeon() = placed;
        driver.frame();
        EXPECT_EQ(driver.game.camera(), (Camera{framed.x, c.camera_y}));
        EXPECT_LE(c.row * 64 + 64 - driver.game.camera().y, 398);
    }
}

TEST_F(GameFrameTest, TabCyclesThroughTheFightersOfThePlayersRoomThenNone) {
    // Bring an enemy into the player's room.
    Dungeon dungeon = Dungeon::create(3);
    ASSERT_GE(dungeon.fighters.size(), 2u);
    const Room* room = dungeon.current_level().room_at(dungeon.player().x, dungeon.player().y);
    ASSERT_NE(room, nullptr);
    bool placed = false;
    for (std::int32_t y = room->y; y < room->y + room->h && !placed; ++y) {
        for (std::int32_t x = room->x; x < room->x + room->w && !placed; ++x) {
            if (!free_floor(dungeon, x, y)) continue;
            dungeon.fighters[1].x = x;
            dungeon.fighters[1].y = y;
            placed = true;
        }
    }
    ASSERT_TRUE(placed);
    driver.game.dungeon() = dungeon;
    driver.frame();
    const std::vector<std::uint64_t> targets = driver.game.targets();
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(targets[0], 0u);
    EXPECT_EQ(targets[1], 1u);
    for (std::size_t round = 0; round < 2; ++round) {
        for (std::uint64_t expected : targets) {
            driver.press(SDLK_TAB);
            driver.frame();
            EXPECT_EQ(driver.game.selected_target(), std::optional<std::uint64_t>(expected));
        }
        driver.press(SDLK_TAB);
        driver.frame();
        EXPECT_EQ(driver.game.selected_target(), std::nullopt);
    }
}

TEST_F(GameFrameTest, TabInADoorwayAlternatesBetweenThePlayerAndNothing) {
    Dungeon& dungeon = driver.game.dungeon();
    // A cell in no room: the player stands outside every room's interior.
    dungeon.player().x = 0;
    dungeon.player().y = 0;
    ASSERT_EQ(dungeon.current_level().room_at(0, 0), nullptr);
    const std::optional<std::uint64_t> expected[] = {0, std::nullopt, 0, std::nullopt};
    for (const auto& selection : expected) {
        driver.press(SDLK_TAB);
        driver.frame();
        EXPECT_EQ(driver.game.targets(), std::vector<std::uint64_t>{0});
        EXPECT_EQ(driver.game.selected_target(), selection);
    }
}

TEST_F(GameFrameTest, SelectionOutsideTheTargetsIsClearedAndTabThenSelectsTheFirst) {
    driver.game.select_target(9999);
    driver.frame();
    EXPECT_EQ(driver.game.selected_target(), std::nullopt);
    driver.press(SDLK_TAB);
    driver.frame();
    EXPECT_EQ(driver.game.selected_target(), std::optional<std::uint64_t>(0));
}

TEST_F(GameFrameTest, LeftClickSelectsTheFighterUnderThePointerAndClearsOnEmptyFloor) {
    driver.frame();
    const Fighter& player = driver.game.dungeon().player();
    const Camera camera = driver.game.camera();
    const ScreenRect sprite = sprite_rect(player, driver.game.animation().fighter(0), camera.x, camera.y);
    driver.click(sprite.x + sprite.w / 2, sprite.y + sprite.h / 2);
    driver.frame();
    EXPECT_EQ(driver.game.selected_target(), std::optional<std::uint64_t>(0));

    driver.click(1, 1);  // the corner of the window, far from every fighter
    driver.frame();
    EXPECT_EQ(driver.game.selected_target(), std::nullopt);
}

TEST_F(GameFrameTest, RStartsANewRunOnlyWithTheDebugOverlay) {
    driver.game.dungeon() = Dungeon::create(77);
    driver.press(SDLK_r);
    driver.frame();
    EXPECT_EQ(driver.game.dungeon().seed, 77u) << "R without the debug overlay";

    driver.press(SDLK_F3);
    driver.press(SDLK_r);
    driver.frame();
    // The first frames' dt is 0.01667 s, so the next seed is 16 670 000.
    EXPECT_EQ(driver.game.dungeon().seed, 16'670'000u);
    EXPECT_TRUE(driver.game.dungeon().same_state(Dungeon::create(16'670'000)));
}

TEST_F(GameFrameTest, LevelUpButtonsAnswerToTheNumberKeysInDrawingOrder) {
    struct Case {
        bool dead;
        int key;
        Stat stat;
    };
    // Alone, the dialog's buttons are 1, 2, 3; under the death panel, whose
    // two buttons are drawn first, they are 3, 4, 5.
    const Case cases[] = {
        {false, 1, Stat::Arm}, {false, 2, Stat::Leg}, {false, 3, Stat::Finger},
        {true, 3, Stat::Arm},  {true, 4, Stat::Leg},  {true, 5, Stat::Finger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dead " << c.dead << ", key " << c.key);
        Dungeon dungeon = Dungeon::create(5);
        dungeon.level_up_pending = true;
        if (c.dead) dungeon.player().health = 0;
        driver.game.dungeon() = dungeon;
        driver.release_number(c.key);
        driver.frame();
        const Dungeon& after = driver.game.dungeon();
        ASSERT_EQ(after.seed, 5u);
        ASSERT_EQ(after.actions.size(), 1u);
        EXPECT_EQ(after.actions[0], PlayerAction::level_up(c.stat));
        EXPECT_FALSE(after.level_up_pending);
        const Fighter& before = dungeon.player();
        EXPECT_EQ(after.player().arm, before.arm + (c.stat == Stat::Arm ? 2 : 0));
        EXPECT_EQ(after.player().leg, before.leg + (c.stat == Stat::Leg ? 2 : 0));
        EXPECT_EQ(after.player().finger, before.finger + (c.stat == Stat::Finger ? 2 : 0));
    }
}

TEST_F(GameFrameTest, DeathPanelButtonsStartANewRunOrOfferTheRun) {
    Dungeon dead = Dungeon::create(9);
    dead.player().health = 0;

    driver.game.dungeon() = dead;
    driver.release_number(1);  // New run
    driver.frame();
    EXPECT_EQ(driver.game.dungeon().seed, 16'670'000u);
    EXPECT_FALSE(driver.loop().leaderboard_mode);

    driver.game.dungeon() = dead;
    driver.release_number(2);  // Submit
    driver.frame();
    EXPECT_TRUE(driver.loop().leaderboard_mode);
    ASSERT_TRUE(driver.game.leaderboard_client().name_entry().has_value());
    EXPECT_EQ(driver.game.leaderboard_client().own_entry()->rounds, std::nullopt);
}

class QuicksaveKeysTest : public GameFrameTest {
protected:
    void SetUp() override {
        GameFrameTest::SetUp();
        driver.game.set_quicksave_path(directory / "tolvane-quicksave.bin");
    }

    void play(std::initializer_list<SDL_Keycode> keys) {
        for (SDL_Keycode key : keys) {
            driver.press(key);
            driver.frame();
        }
    }

    tolvane::testing::TestDirectory temporary;
    const std::filesystem::path& directory = temporary.path();
};

TEST_F(QuicksaveKeysTest, F5ThenF9RestoresAnEqualDungeon) {
    driver.game.dungeon() = Dungeon::create(31);
    play({SDLK_d, SDLK_s, SDLK_a, SDLK_w, SDLK_d});
    const Dungeon saved = driver.game.dungeon();
    play({SDLK_F5, SDLK_s, SDLK_s, SDLK_d});
    ASSERT_NE(driver.game.dungeon().actions.size(), saved.actions.size());

    play({SDLK_F9});
    EXPECT_TRUE(driver.game.dungeon().same_state(saved));
    EXPECT_EQ(driver.game.dungeon().actions, saved.actions);
}

TEST_F(QuicksaveKeysTest, F9PutsTheCameraOnThePlayerAtOnceAndSightFromThePlayersCell) {
    driver.game.dungeon() = dungeon_with_free_step(ActionKind::Right);
    driver.frame();
    play({SDLK_d, SDLK_F5});
    const Dungeon saved = driver.game.dungeon();
    const Fighter& player = saved.player();
    ASSERT_NE(player.x, saved.current_level().spawns.front().x) << "the player must stand off the start cell";
    ASSERT_FALSE(saved.just_arrived);

    // The view far away, as after a long walk since the save.
    driver.game.set_camera(Camera{-5000, 9000});
    play({SDLK_F9});
    ASSERT_TRUE(driver.game.dungeon().same_state(saved));
    EXPECT_EQ(driver.game.camera(), wanted_camera(saved, 800, 600));
    EXPECT_EQ(driver.game.animation().level().observer_x, player.x);
    EXPECT_EQ(driver.game.animation().level().observer_y, player.y);
}

TEST_F(QuicksaveKeysTest, F9WithoutAValidSaveChangesNothing) {
    const auto path = driver.game.quicksave_path();
    driver.game.dungeon() = Dungeon::create(31);
    play({SDLK_d, SDLK_s, SDLK_F5});
    std::ifstream in(path, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(whole.empty());
    play({SDLK_a, SDLK_a, SDLK_w});

    struct Case {
        const char* name;
        std::optional<std::string> content;  // absent: no file at all
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"one byte short", whole.substr(0, whole.size() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.content) std::ofstream(path, std::ios::binary) << *c.content;
        const Dungeon before = driver.game.dungeon();
        play({SDLK_F9});
        EXPECT_TRUE(driver.game.dungeon().same_state(before));
        EXPECT_EQ(driver.game.dungeon().actions, before.actions);
    }
}

TEST_F(QuicksaveKeysTest, F5AndF9DoNothingInLeaderboardMode) {
    driver.game.dungeon() = Dungeon::create(31);
    play({SDLK_d, SDLK_F5, SDLK_s});

    driver.loop().leaderboard_mode = true;
    const Dungeon before = driver.game.dungeon();
    std::filesystem::remove(driver.game.quicksave_path());
    play({SDLK_F5, SDLK_F9, SDLK_d, SDLK_TAB});
    EXPECT_FALSE(std::filesystem::exists(driver.game.quicksave_path()));
    EXPECT_TRUE(driver.game.dungeon().same_state(before));
    EXPECT_EQ(driver.game.selected_target(), std::nullopt);
}

}  // namespace game_frame_test
}  // namespace tolvane::presentation
