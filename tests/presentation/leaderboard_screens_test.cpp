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

// Answers one submission with `reply` and one table request with a fixed
// table, then stops: all a Confirm needs.
class FakeLeaderboardServer {
public:
    explicit FakeLeaderboardServer(std::vector<LeaderboardEntry> table, std::string reply = "OK.") {
        auto listener = net::Listener::bind("127.0.0.1", 0, 8);
        if (!listener) {
            ADD_FAILURE() << listener.error();
            return;
        }
        listener_ = std::move(listener).value();
        thread_ = std::thread([this, table = std::move(table), reply = std::move(reply)] {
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
                    (void)socket->send_all(std::string_view(reply));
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
    void start(std::vector<LeaderboardEntry> table, std::string reply = "OK.") {
        server.emplace(std::move(table), std::move(reply));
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
        ASSERT_TRUE(driver->frames_until_sent());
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

// The error screen's way out: the table screen's two buttons, where they stand
// there, by key and by click.
TEST_F(LeaderboardScreensTest, ErrorScreenOffersNewRunAndQuit) {
    struct Case {
        const char* what;
        int key;        // 0: click instead
        int x, y;       // the click
        bool new_run;   // else quit
    };
    // New run at (270, 540, 120, 40), Quit at (410, 540, 120, 40).
    const Case cases[] = {
        {"key 1", 1, 0, 0, true},
        {"click on New run", 0, 330, 560, true},
        {"key 2", 2, 0, 0, false},
        {"click on Quit", 0, 470, 560, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.reset();
        server.reset();
        start(rows(2), "No early exits!");
        confirm("abc");
        ASSERT_EQ(client().screen(), leaderboard::LeaderboardScreen::Error);
        EXPECT_EQ(driver->canvas().at(275, 545), (Rgba{85, 85, 85, 255}));  // New run's face
        EXPECT_EQ(driver->canvas().at(415, 545), (Rgba{85, 85, 85, 255}));  // Quit's face

        if (c.key != 0) {
            driver->release_number(c.key);
        } else {
            driver->click(c.x, c.y);
        }
        const MainLoop::FrameEnd end = driver->frame();
        if (!c.new_run) {
            EXPECT_EQ(end, MainLoop::FrameEnd::Quit);
            continue;
        }
        EXPECT_EQ(end, MainLoop::FrameEnd::Continue);
        EXPECT_FALSE(driver->loop().leaderboard_mode);
        EXPECT_NE(driver->game.dungeon().seed, 12u);
        EXPECT_FALSE(driver->game.dungeon().player_dead());

        // The refusal is left behind: the next run offered starts on the name entry.
        driver->press(SDLK_F3);
        driver->frame();
        driver->release_number(2);  // Submit on the treasure panel the overlay shows
        driver->frame();
        EXPECT_TRUE(driver->loop().leaderboard_mode);
        EXPECT_EQ(client().screen(), leaderboard::LeaderboardScreen::NameEntry);
    }
}

// A digit typed into the name is typing only: its release presses neither
// Confirm (key 1) nor Erase (key 2), whether the release arrives in the frame
// of the press or later. A digit the full name no longer takes still presses
// its button.
TEST_F(LeaderboardScreensTest, DigitsTypedIntoTheNameAreNotButtonShortcuts) {
    struct Case {
        SDL_Keycode digit;
        const char* text;
        bool released_in_the_same_frame;
        std::array<char32_t, 3> name;
    };
    const Case cases[] = {
        {SDLK_1, "1", false, name_from_ascii("AB1")},
        {SDLK_2, "2", false, name_from_ascii("AB2")},
        {SDLK_1, "1", true, name_from_ascii("AB1")},
        {SDLK_2, "2", true, name_from_ascii("AB2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.released_in_the_same_frame ? ", one frame" : ", two frames"));
        driver.reset();
        server.reset();
        start(rows(1));
        const std::pair<SDL_Keycode, const char*> keys[] = {{SDLK_a, "a"}, {SDLK_b, "b"}, {c.digit, c.text}};
        for (const auto& [key, text] : keys) {
            driver->press_typing(key, text);
            if (!c.released_in_the_same_frame) driver->frame();
            driver->release(key);
            driver->frame();
        }
        driver->frame();
        ASSERT_TRUE(client().name_entry().has_value());
        EXPECT_FALSE(client().sending());
        EXPECT_EQ(client().name_entry()->characters, c.name);
        EXPECT_EQ(client().name_entry()->typed, 3u);

        // The name is full: this key's "1" is not taken, so its release confirms.
        driver->press_typing(SDLK_1, "1");
        driver->frame();
        driver->release(SDLK_1);
        driver->frame();
        EXPECT_TRUE(client().sending());
        ASSERT_TRUE(driver->frames_until_sent());
        EXPECT_EQ(client().own_entry()->name, c.name);
        EXPECT_EQ(client().screen(), leaderboard::LeaderboardScreen::Table);
    }
}

// A server that takes the connection and then never says a word: the window
// goes on drawing, the name entry says the run is on its way and takes no
// input, and closing the window ends the loop at once.
TEST(LeaderboardSending, FramesGoOnWhileTheServerIsSilentAndQuittingDoesNotWait) {
    auto bound = net::Listener::bind("127.0.0.1", 0, 8);
    ASSERT_TRUE(bound) << bound.error();
    net::Listener listener = std::move(bound).value();
    ::setenv("TOLVANE_LEADERBOARD_HOST", "127.0.0.1", 1);
    ::setenv("TOLVANE_LEADERBOARD_PORT", std::to_string(listener.port()).c_str(), 1);
    std::optional<GameDriver> driver;
    driver.emplace();
    ::unsetenv("TOLVANE_LEADERBOARD_HOST");
    ::unsetenv("TOLVANE_LEADERBOARD_PORT");
    ASSERT_TRUE(driver->ready());
    Dungeon dead = Dungeon::create(12);
    dead.player().health = 0;
    driver->game.dungeon() = dead;
    auto& client = driver->game.leaderboard_client();
    client.offer(dead);
    driver->loop().leaderboard_mode = true;

    driver->type("abc");
    driver->frame();
    driver->frame();
    // Confirm's face at (300, 410, 200, 50), inside the prompt panel (170, 120, 460, 360).
    EXPECT_EQ(driver->canvas().at(302, 412), (Rgba{85, 85, 85, 255}));
    driver->release_number(1);
    driver->frame();
    auto connection = listener.accept();  // the submission's connection, never answered
    ASSERT_TRUE(connection) << connection.error();

    const std::size_t presented_before = driver->main_loop().frame_times().size();
    for (int i = 0; i < 30; ++i) {
        driver->type("x");
        driver->release_number(1);
        driver->release_number(2);
        ASSERT_EQ(driver->frame(), MainLoop::FrameEnd::Continue);
    }
    EXPECT_EQ(driver->main_loop().frame_times().size(), presented_before + 30);
    EXPECT_TRUE(client.sending());
    ASSERT_TRUE(client.name_entry().has_value());
    EXPECT_EQ(client.name_entry()->characters, name_from_ascii("ABC"));
    EXPECT_EQ(client.screen(), leaderboard::LeaderboardScreen::NameEntry);

    // No buttons: the panel's own fill where Confirm stood, and the sending
    // line's white text across the prompt below the name.
    const Rgba where_confirm_was = driver->canvas().at(302, 412);
    EXPECT_NE(where_confirm_was, (Rgba{85, 85, 85, 255}));
    EXPECT_NEAR(where_confirm_was.r, 51 + (68 - 51) * 170 / 255, 1);
    int white = 0;
    for (int y = 420; y < 460; ++y) {
        for (int x = 170; x < 630; ++x) white += driver->canvas().at(x, y) == Rgba{255, 255, 255, 255} ? 1 : 0;
    }
    EXPECT_GT(white, 50);

    driver->quit();
    EXPECT_EQ(driver->frame(), MainLoop::FrameEnd::Quit);
    driver.reset();  // the exchange is still waiting for its answer
    connection->close();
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
