// The whole game against a real leaderboard server process: a run played
// through the frame driver with key presses, offered from the death panel,
// named and confirmed on the name entry, and found highlighted in the table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game_driver.hpp"
#include "leaderboard/client.hpp"
#include "support/run_fixtures.hpp"
#include "presentation/modes/game_frame.hpp"
#include "support/test_directory.hpp"

namespace tolvane::presentation {
namespace end_to_end_test {

using testing::GameDriver;

bool accepts_connections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// `tolvane --leaderboard-server` in a working directory of its own.
class ServerProcess {
public:
    ServerProcess() {
        // Port 0: the server picks a free port and writes it to the port file
        // once it listens, so there is no guessing and no race for the port.
        const std::filesystem::path port_file = directory_ / "port";
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(directory_.c_str()) != 0) ::_exit(126);
            ::setenv("TOLVANE_LEADERBOARD_PORT", "0", 1);
            ::setenv("TOLVANE_LEADERBOARD_BIND", "127.0.0.1", 1);
            // The game speaks only TCP; the web port would race other tests for 8583.
            ::setenv("TOLVANE_LEADERBOARD_HTTP_PORT", "off", 1);
            ::setenv("TOLVANE_LEADERBOARD_PORT_FILE", port_file.c_str(), 1);
            ::execl(TOLVANE_GAME_PATH, TOLVANE_GAME_PATH, "--leaderboard-server", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 400 && !std::filesystem::exists(port_file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        std::ifstream in(port_file);
        unsigned port = 0;
        if (in >> port) port_ = static_cast<std::uint16_t>(port);
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool running() const { return pid_ > 0 && port_ != 0 && accepts_connections(port_); }
    std::uint16_t port() const { return port_; }

private:
    tolvane::testing::TestDirectory working_;
    const std::filesystem::path& directory_ = working_.path();
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

SDL_Keycode key_for(ActionKind kind) {
    switch (kind) {
        case ActionKind::Up: return SDLK_w;
        case ActionKind::Down: return SDLK_s;
        case ActionKind::Left: return SDLK_a;
        default: return SDLK_d;
    }
}

// Plays the recorded actions as a player would: movement keys, then waiting
// on the rope for the descent; level-ups with the number keys of the dialog.
void play_through_frames(GameDriver& driver, const std::vector<PlayerAction>& actions) {
    for (const PlayerAction& action : actions) {
        if (action.is_movement()) {
            driver.press(key_for(action.kind));
        } else {
            driver.release_number(1 + static_cast<int>(action.stat));
        }
        driver.frame();
        for (int wait = 0; wait < 600; ++wait) {
            const Dungeon& dungeon = driver.game.dungeon();
            const Fighter& player = dungeon.player();
            const bool on_rope = dungeon.current_level().tile_at(player.x, player.y).kind == TileKind::Rope;
            if (!on_rope || dungeon.level_index + 1 >= dungeon.levels.size()) break;
            driver.frame();
        }
    }
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "the leaderboard server did not start";
        ::setenv("TOLVANE_LEADERBOARD_HOST", "127.0.0.1", 1);
        ::setenv("TOLVANE_LEADERBOARD_PORT", std::to_string(server.port()).c_str(), 1);
        driver.emplace();  // the client reads its address when the game frame is made
        ASSERT_TRUE(driver->ready());
    }
    void TearDown() override {
        driver.reset();
        ::unsetenv("TOLVANE_LEADERBOARD_HOST");
        ::unsetenv("TOLVANE_LEADERBOARD_PORT");
    }

    void confirm_name(const char* name) {
        driver->type(name);
        driver->frame();
        driver->release_number(1);  // Confirm, the first button of the name entry
        driver->frame();
        ASSERT_TRUE(driver->frames_until_sent());  // then the screen that follows
    }

    ServerProcess server;
    std::optional<GameDriver> driver;
};

TEST_F(EndToEndTest, ADeadRunIsSubmittedAndShownHighlightedInTheTable) {
    const auto recorded = testing::find_ended_run(1, false);
    ASSERT_TRUE(recorded.has_value());
    driver->game.dungeon() = Dungeon::create(recorded->dungeon.seed);
    play_through_frames(*driver, recorded->dungeon.actions);

    const Dungeon& played = driver->game.dungeon();
    ASSERT_TRUE(played.player_dead());
    EXPECT_TRUE(played.same_state(recorded->dungeon));
    EXPECT_EQ(played.actions, recorded->dungeon.actions);

    driver->release_number(2);  // "Submit to the leaderboards" on the death panel
    driver->frame();
    ASSERT_TRUE(driver->loop().leaderboard_mode);
    auto& client = driver->game.leaderboard_client();
    ASSERT_TRUE(client.name_entry().has_value());

    confirm_name("abc");
    EXPECT_FALSE(client.name_entry().has_value());
    EXPECT_EQ(client.screen(), leaderboard::LeaderboardScreen::Table);
    ASSERT_EQ(client.table().size(), 1u);
    const leaderboard::LeaderboardEntry& row = client.table()[0];
    EXPECT_EQ(row.name, leaderboard::name_from_ascii("ABC"));
    EXPECT_EQ(row.treasure, played.player_treasure());
    EXPECT_EQ(row.rounds, std::nullopt);
    EXPECT_EQ(row.size, recorded->bytes.size());
    EXPECT_TRUE(client.is_highlighted(row));

    // The first row, right of its texts and left of the scroll bar, in the own row's green.
    const testing::Rgba pixel = driver->canvas().at(800 - 50, 80);
    EXPECT_EQ(pixel, (testing::Rgba{58, 85, 58, 255}));
}

TEST_F(EndToEndTest, ARunStillInProgressIsRefusedAndTheErrorScreenLeadsToANewRun) {
    driver->game.dungeon() = Dungeon::create(4);
    driver->press(SDLK_F3);  // the debug overlay offers the run at any time
    driver->frame();
    driver->release_number(2);  // Submit on the treasure panel
    driver->frame();
    ASSERT_TRUE(driver->loop().leaderboard_mode);

    confirm_name("XY9");
    auto& client = driver->game.leaderboard_client();
    EXPECT_EQ(client.screen(), leaderboard::LeaderboardScreen::Error);
    EXPECT_EQ(client.server_reply(), std::optional<std::string>("No early exits!"));

    // Only its New run and Quit lead away: other number keys and clicks change nothing.
    for (int key = 3; key <= 9; ++key) driver->release_number(key);
    driver->click(400, 300);
    driver->frame();
    EXPECT_TRUE(driver->loop().leaderboard_mode);
    EXPECT_EQ(client.screen(), leaderboard::LeaderboardScreen::Error);
    EXPECT_EQ(driver->game.dungeon().seed, 4u);

    driver->release_number(1);  // New run
    driver->frame();
    EXPECT_FALSE(driver->loop().leaderboard_mode);
    EXPECT_NE(driver->game.dungeon().seed, 4u);
}


// A run started with a chosen seed, against a server that already holds a run
// of another seed: the table screen shows that seed's table first, with the
// rank on it, and the switch shows all runs.
TEST_F(EndToEndTest, ASeededRunShowsItsSeedsTableAndTheRankOnIt) {
    const auto recorded = testing::find_ended_run(1, false);
    ASSERT_TRUE(recorded.has_value());
    const std::uint64_t seed = recorded->dungeon.seed;
    const auto other = testing::find_ended_run(seed + 1, false);
    ASSERT_TRUE(other.has_value());
    ASSERT_NE(other->dungeon.seed, seed);
    const leaderboard::ServerAddress address{"127.0.0.1", server.port()};
    ASSERT_EQ(leaderboard::submit_run(address, leaderboard::name_from_ascii("OTH"), other->bytes).kind,
              leaderboard::SubmissionResult::Kind::Accepted);

    driver.reset();
    driver.emplace(800, 600, seed);  // as with --seed
    ASSERT_TRUE(driver->ready());
    ASSERT_EQ(driver->game.dungeon().seed, seed);
    play_through_frames(*driver, recorded->dungeon.actions);
    ASSERT_TRUE(driver->game.dungeon().player_dead());
    driver->release_number(2);  // Submit on the death panel
    driver->frame();
    ASSERT_TRUE(driver->loop().leaderboard_mode);
    confirm_name("abc");

    auto& client = driver->game.leaderboard_client();
    ASSERT_EQ(client.screen(), leaderboard::LeaderboardScreen::Table);
    EXPECT_EQ(client.table_seed(), (leaderboard::ChosenSeed{seed, false}));
    EXPECT_FALSE(client.seed_tables_unknown()) << "the server did not know the seed table request";
    ASSERT_TRUE(client.showing_seed_table());
    ASSERT_EQ(client.table().size(), 1u);
    EXPECT_TRUE(client.is_highlighted(client.table()[0]));
    EXPECT_EQ(rank_line(client), "Rank 1 of 1 on this seed");
    EXPECT_EQ(driver->canvas().at(800 - 50, 80), (testing::Rgba{58, 85, 58, 255}));

    driver->press(SDLK_TAB);  // all runs: the other seed's run first, then this one
    driver->frame();
    ASSERT_EQ(client.table().size(), 2u);
    EXPECT_EQ(client.table()[0].name, leaderboard::name_from_ascii("OTH"));
    EXPECT_EQ(rank_line(client), "Rank 2 of 2 of all runs");
}

}  // namespace end_to_end_test
}  // namespace tolvane::presentation
