#include "presentation/leaderboard_screens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "game_driver.hpp"
#include "leaderboard/client.hpp"
#include "leaderboard/entry.hpp"
#include "leaderboard/net.hpp"

namespace tolvane {
namespace {

using leaderboard::LeaderboardEntry;
using leaderboard::name_from_ascii;
using testing::GameDriver;
using testing::Rgba;

// Answers one submission with "OK." and one table request with a fixed
// table, then stops: all a Confirm needs.
class FakeLeaderboardServer {
public:
    explicit FakeLeaderboardServer(std::vector<LeaderboardEntry> table) {
        auto listener = net::Listener::bind("127.0.0.1", 0, 8);
        if (!listener) {
            ADD_FAILURE() << listener.error();
            return;
        }
        listener_ = std::move(listener).value();
        thread_ = std::thread([this, table = std::move(table)] {
            for (int exchange = 0; exchange < 2; ++exchange) {
                auto socket = listener_.accept();
                if (!socket) return;
                // A table request is only its marker; a submission ends with the client's half-close.
                auto marker = socket->receive_exact(20);
                if (!marker) return;
                if (std::string(marker->begin(), marker->end()) == "GIVE ME LEADERBOARDS") {
                    (void)socket->send_all(std::span<const std::uint8_t>(leaderboard::encode_table(table)));
                } else {
                    (void)socket->receive_to_end(1024);
                    (void)socket->send_all(std::string_view("OK."));
                }
                socket->close();
            }
        });
    }
    ~FakeLeaderboardServer() {
        listener_.wake();
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t port() const { return listener_.port(); }

private:
    net::Listener listener_;
    std::thread thread_;
};

std::vector<LeaderboardEntry> rows(std::size_t count) {
    std::vector<LeaderboardEntry> table;
    for (std::size_t i = 0; i < count; ++i) {
        table.push_back(LeaderboardEntry{name_from_ascii("ROW"), static_cast<std::int32_t>(i), i * 10 + 5, 40});
    }
    return table;
}

class LeaderboardScreensTest : public ::testing::Test {
protected:
    void start(std::vector<LeaderboardEntry> table) {
        server.emplace(std::move(table));
        ::setenv("TOLVANE_LEADERBOARD_HOST", "127.0.0.1", 1);
        ::setenv("TOLVANE_LEADERBOARD_PORT", std::to_string(server->port()).c_str(), 1);
        driver.emplace();
        ::unsetenv("TOLVANE_LEADERBOARD_HOST");
        ::unsetenv("TOLVANE_LEADERBOARD_PORT");
        ASSERT_TRUE(driver->ready());
        Dungeon dead = Dungeon::create(12);
        dead.player().health = 0;
        driver->game.dungeon() = dead;
        driver->game.leaderboard_client().offer(dead);
        driver->loop().leaderboard_mode = true;
    }
    leaderboard::LeaderboardClient& client() { return driver->game.leaderboard_client(); }

    // Name entry to table: type, then Confirm with key 1 on the next frame.
    void confirm(const char* name) {
        driver->type(name);
        driver->frame();
        driver->release_number(1);
        driver->frame();
        driver->frame();
    }

    std::optional<FakeLeaderboardServer> server;
    std::optional<GameDriver> driver;
};

TEST_F(LeaderboardScreensTest, TypingCountsForTheButtonsFromTheNextFrameOn) {
    start(rows(3));
    driver->type("ab7");
    driver->release_number(1);  // Confirm is still disabled in this frame
    driver->frame();
    ASSERT_TRUE(client().name_entry().has_value());
    EXPECT_EQ(client().name_entry()->typed, 3u);

    driver->release_number(2);  // Erase, enabled now
    driver->frame();
    ASSERT_TRUE(client().name_entry().has_value());
    EXPECT_EQ(client().name_entry()->typed, 0u);
    EXPECT_EQ(client().name_entry()->characters, name_from_ascii("   "));

    driver->type("q");
    driver->release_number(1);  // incomplete: nothing happens
    driver->frame();
    EXPECT_TRUE(client().name_entry().has_value());

    confirm("rs");
    EXPECT_FALSE(client().name_entry().has_value());
    EXPECT_EQ(client().own_entry()->name, name_from_ascii("QRS"));
    EXPECT_EQ(client().table().size(), 3u);
}

TEST_F(LeaderboardScreensTest, TableKeysFollowTheDrawingOrder) {
    start({LeaderboardEntry{name_from_ascii("BOB"), 5, std::nullopt, 40},
           LeaderboardEntry{name_from_ascii("ALF"), 9, 120, 41}, LeaderboardEntry{name_from_ascii("CAT"), 1, 80, 42}});
    confirm("abc");
    ASSERT_EQ(client().table().size(), 3u);
    const auto names = [&] {
        std::string text;
        for (const auto& row : client().table()) text += leaderboard::name_to_utf8(row.name) + " ";
        return text;
    };
    struct Case {
        int key;
        const char* order;
    };
    const Case cases[] = {{3, "ALF BOB CAT "}, {4, "ALF BOB CAT "}, {5, "CAT ALF BOB "}, {3, "ALF BOB CAT "}};
    for (const Case& c : cases) {
        driver->release_number(c.key);
        driver->frame();
        EXPECT_EQ(names(), c.order) << "key " << c.key;
    }

    driver->release_number(1);  // New run
    driver->frame();
    EXPECT_FALSE(driver->loop().leaderboard_mode);
    EXPECT_NE(driver->game.dungeon().seed, 12u);

    driver->loop().leaderboard_mode = true;
    driver->release_number(2);  // Quit
    EXPECT_EQ(driver->frame(), MainLoop::FrameEnd::Quit);
}

TEST_F(LeaderboardScreensTest, WheelScrollsTowardsItsTargetWithinTheTable) {
    start(rows(40));
    confirm("abc");
    ASSERT_EQ(client().table().size(), 40u);
    const auto frame_of_20ms = [&] { return driver->frame(std::chrono::milliseconds(20)); };
    frame_of_20ms();
    frame_of_20ms();  // from here on dt is 0.02 s

    // View height 600 - 156 = 444; 40 rows of 36 can scroll to 444 - 1440 = -996.
    driver->wheel(3);
    frame_of_20ms();
    EXPECT_EQ(driver->game.leaderboard_screens().scroll_target(), 0);

    // One notch is 54 pixels; each frame moves dt * 20 * max(30, distance).
    driver->wheel(-1);
    frame_of_20ms();
    EXPECT_EQ(driver->game.leaderboard_screens().scroll_target(), -54);
    // dt is the float nearest 0.02, a hair below it, so the steps are 21.59..,
    // 13.19.., then 11.99.. (the distance of 20 counts as 30), then the target.
    const std::int32_t expected[] = {-21, -34, -45, -54, -54};
    EXPECT_EQ(driver->game.leaderboard_screens().scroll(), expected[0]);
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        frame_of_20ms();
        EXPECT_EQ(driver->game.leaderboard_screens().scroll(), expected[i]) << i;
    }
    // The thumb: 78 - (444 * -54 / 36) / 40 = 94, (444 * 444 / 36) / 40 = 136 high.
    EXPECT_EQ(driver->canvas().at(780, 100), (Rgba{85, 85, 85, 255}));
    EXPECT_EQ(driver->canvas().at(780, 90), (Rgba{58, 58, 58, 255}));
    EXPECT_EQ(driver->canvas().at(780, 229), (Rgba{85, 85, 85, 255}));
    EXPECT_EQ(driver->canvas().at(780, 231), (Rgba{58, 58, 58, 255}));

    driver->wheel(-100);
    frame_of_20ms();
    EXPECT_EQ(driver->game.leaderboard_screens().scroll_target(), -996);
}

TEST(ScrollThumbTest, ThumbFollowsTheScrollAndKeepsAMinimumHeight) {
    struct Case {
        std::int32_t width, view_height, scroll;
        std::size_t rows;
        SDL_Rect thumb;
    };
    const Case cases[] = {
        {800, 444, 0, 40, {770, 78, 20, 136}},
        {800, 444, -54, 40, {770, 94, 20, 136}},
        {800, 444, -996, 40, {770, 385, 20, 136}},
        {800, 444, 0, 1000, {770, 78, 20, 30}},  // 5476 / 1000 = 5, raised to 30
        {1000, 844, 0, 2, {970, 78, 20, 9893}},
    };
    for (const Case& c : cases) {
        const SDL_Rect thumb = scroll_thumb_rect(c.width, c.view_height, c.scroll, c.rows);
        EXPECT_EQ(thumb.x, c.thumb.x);
        EXPECT_EQ(thumb.y, c.thumb.y) << c.scroll << " " << c.rows;
        EXPECT_EQ(thumb.w, c.thumb.w);
        EXPECT_EQ(thumb.h, c.thumb.h) << c.rows;
    }
}

}  // namespace
}  // namespace tolvane
