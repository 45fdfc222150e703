#include "presentation/screens/leaderboard_screens.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game_driver.hpp"
#include "leaderboard/client.hpp"
#include "leaderboard/entry.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/net.hpp"
#include "support/fake_server.hpp"
#include "support/run_fixtures.hpp"
#include "leaderboard/server.hpp"
#include "leaderboard/table_store.hpp"
#include "support/test_directory.hpp"
#include "presentation/modes/replay_viewer.hpp"
#include "world/run_record.hpp"

namespace tolvane::presentation {
namespace leaderboard_screens_test {

using leaderboard::LeaderboardEntry;
using leaderboard::name_from_ascii;
using testing::GameDriver;
using testing::TestDirectory;
using testing::Rgba;

// A game whose leaderboard client talks to the server on 127.0.0.1:`port`.
void open_game_on(std::optional<GameDriver>& driver, std::uint16_t port) {
    ::setenv("TOLVANE_LEADERBOARD_HOST", "127.0.0.1", 1);
    ::setenv("TOLVANE_LEADERBOARD_PORT", std::to_string(port).c_str(), 1);
    driver.emplace();
    ::unsetenv("TOLVANE_LEADERBOARD_HOST");
    ::unsetenv("TOLVANE_LEADERBOARD_PORT");
}

// The ended run `dungeon` is offered and the name entry shown.
void offer_run(GameDriver& driver, const Dungeon& dungeon) {
    driver.game.dungeon() = dungeon;
    driver.game.leaderboard_client().offer(dungeon);
    driver.loop().leaderboard_mode = true;
}

// A dead player's run, as the name entry tests offer it.
Dungeon dead_run() {
    Dungeon dead = Dungeon::create(12);
    dead.player().health = 0;
    return dead;
}

// Name entry to table: type, then Confirm with key 1 on the next frame, then
// wait for the exchange to end.
bool submit_name(GameDriver& driver, const char* name) {
    driver.type(name);
    driver.frame();
    driver.release_number(1);
    driver.frame();
    return driver.frames_until_sent();
}

// Answers one submission with `reply` and one table request with a fixed
// table, then stops: all a Confirm needs.
class FakeLeaderboardServer {
public:
    explicit FakeLeaderboardServer(std::vector<LeaderboardEntry> table, std::string reply = "OK.",
                                   std::uint16_t port = 0) {
        auto listener = net::Listener::bind("127.0.0.1", port, 8);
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
        open_game_on(driver, server->port());
        ASSERT_TRUE(driver->ready());
        offer_run(*driver, dead_run());
    }
    leaderboard::LeaderboardClient& client() { return driver->game.leaderboard_client(); }

    void confirm(const char* name) { ASSERT_TRUE(submit_name(*driver, name)); }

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

// A stand-in for a server that keeps runs: it answers submissions with
// "OK.", table requests with a fixed table, and kept-run requests with the
// record kept for the requested row or with nothing, until it is stopped.
class KeptRunServer {
public:
    KeptRunServer(std::vector<LeaderboardEntry> table, std::vector<std::pair<LeaderboardEntry, std::vector<std::uint8_t>>> kept)
        : table_(std::move(table)), kept_(std::move(kept)) {
        auto listener = net::Listener::bind("127.0.0.1", 0, 8);
        if (!listener) {
            ADD_FAILURE() << listener.error();
            return;
        }
        listener_ = std::move(listener).value();
        thread_ = std::thread([this] { serve(); });
    }
    ~KeptRunServer() {
        stop_ = true;
        listener_.wake();
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t port() const { return listener_.port(); }
    int kept_run_requests() const { return kept_run_requests_; }

private:
    void serve() {
        while (!stop_) {
            auto socket = listener_.accept();
            if (!socket) continue;
            (void)socket->set_timeout(std::chrono::seconds(5));
            auto marker = socket->receive_exact(20);
            if (!marker) continue;
            const std::string text(marker->begin(), marker->end());
            if (text == leaderboard::kTableMarker) {
                (void)socket->send_all(std::span<const std::uint8_t>(leaderboard::encode_table(table_)));
            } else if (text == leaderboard::kKeptRunMarker) {
                ++kept_run_requests_;
                auto body = socket->receive_to_end(64);
                if (!body) continue;
                auto row = leaderboard::parse_kept_run_request(body.value());
                if (!row) continue;
                for (const auto& [entry, bytes] : kept_) {
                    if (entry == row.value().entry) {
                        (void)socket->send_all(std::span<const std::uint8_t>(bytes));
                        break;
                    }
                }
            } else {
                (void)socket->receive_to_end(1024);
                (void)socket->send_all(std::string_view("OK."));
            }
            socket->close();
        }
    }

    std::vector<LeaderboardEntry> table_;
    std::vector<std::pair<LeaderboardEntry, std::vector<std::uint8_t>>> kept_;
    net::Listener listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> kept_run_requests_{0};
    std::thread thread_;
};

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testing::PlayedRun run = testing::play_run(14, 2000);
        record = run.bytes;
        auto save = decode_save(record);
        ASSERT_TRUE(save.ok()) << save.error();
        recorded = std::move(save).value();
        server.emplace(std::vector<LeaderboardEntry>{kept_row, unkept_row}, 
                       std::vector<std::pair<LeaderboardEntry, std::vector<std::uint8_t>>>{{kept_row, record}});
        open_game_on(driver, server->port());
        ASSERT_TRUE(driver->ready());
        offer_run(*driver, dead_run());
        ASSERT_TRUE(submit_name(*driver, "abc"));
        ASSERT_EQ(driver->game.leaderboard_client().table().size(), 2u);
    }

    // The middle of table row i, right of its text.
    static int row_y(int i) { return 78 + 36 * i + 18; }
    int row_of(const LeaderboardEntry& entry) {
        const auto& table = driver->game.leaderboard_client().table();
        return static_cast<int>(std::find(table.begin(), table.end(), entry) - table.begin());
    }
    bool frames_until_fetched() {
        for (int i = 0; i < 2000 && driver->game.watch_fetching(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            driver->frame();
        }
        return !driver->game.watch_fetching();
    }

    const LeaderboardEntry kept_row{name_from_ascii("KEP"), 5, 300, 900};
    const LeaderboardEntry unkept_row{name_from_ascii("OLD"), 3, std::nullopt, 40};
    std::vector<std::uint8_t> record;
    DungeonSave recorded;
    std::optional<KeptRunServer> server;
    std::optional<GameDriver> driver;
};

TEST_F(WatchTest, ARowWithAKeptRunOpensInTheViewerAndEscapeComesBackToTheTable) {
    const int row = row_of(kept_row);
    const Rgba unselected = driver->canvas().at(740, row_y(row));
    EXPECT_EQ(unselected, (row % 2 == 1 ? Rgba{58, 58, 58, 255} : Rgba{68, 68, 68, 255}));
    driver->click(740, row_y(row));
    driver->frame();
    ASSERT_EQ(driver->game.leaderboard_screens().selected_row(), kept_row);
    // Neither a plain row's grey nor the own row's green.
    const Rgba selected = driver->canvas().at(740, row_y(row));
    EXPECT_EQ(selected, (Rgba{54, 72, 120, 255}));
    EXPECT_NE(selected, (Rgba{58, 85, 58, 255}));

    // Watch comes after New run, Quit and the three sort buttons: key 6.
    driver->release_number(6);
    driver->frame();
    ASSERT_TRUE(frames_until_fetched());
    driver->frame();
    ASSERT_NE(driver->game.viewer(), nullptr);
    EXPECT_FALSE(driver->loop().leaderboard_mode);
    EXPECT_EQ(driver->loop().title, "Tolvane replay: action 0 of " + std::to_string(recorded.actions.size()));
    EXPECT_TRUE(driver->game.viewer()->dungeon().same_state(Dungeon::create(recorded.seed)));
    EXPECT_EQ(driver->game.viewer()->action_count(), recorded.actions.size());
    EXPECT_EQ(server->kept_run_requests(), 1);

    driver->press(SDLK_END);
    driver->frame();
    driver->press(SDLK_ESCAPE);
    EXPECT_EQ(driver->frame(), MainLoop::FrameEnd::Continue);
    EXPECT_EQ(driver->game.viewer(), nullptr);
    EXPECT_TRUE(driver->loop().leaderboard_mode);
    EXPECT_EQ(driver->loop().title, "Tolvane");
    EXPECT_EQ(driver->game.leaderboard_client().screen(), leaderboard::LeaderboardScreen::Table);
}

TEST_F(WatchTest, ARowWithoutAKeptRunShowsAMessageAndStaysOnTheTable) {
    driver->click(740, row_y(row_of(unkept_row)));
    driver->frame();
    ASSERT_EQ(driver->game.leaderboard_screens().selected_row(), unkept_row);
    // The button itself: at 800 by 600 it stands at (550, 540, 120, 40).
    driver->click(610, 560);
    driver->frame();
    ASSERT_TRUE(frames_until_fetched());
    driver->frame();
    EXPECT_EQ(driver->game.viewer(), nullptr);
    EXPECT_TRUE(driver->loop().leaderboard_mode);
    EXPECT_EQ(driver->game.leaderboard_screens().watch_message(), "No recording of this run.");
    EXPECT_EQ(driver->loop().title, "Tolvane");
    EXPECT_EQ(server->kept_run_requests(), 1);
    // Another row clears the message.
    driver->click(740, row_y(row_of(kept_row)));
    driver->frame();
    EXPECT_EQ(driver->game.leaderboard_screens().watch_message(), "");
}

TEST_F(WatchTest, AServerThatIsGoneGivesAMessageNotAViewer) {
    driver->click(740, row_y(row_of(kept_row)));
    driver->frame();
    server.reset();  // nothing listens on the port any more
    driver->release_number(6);
    driver->frame();
    ASSERT_TRUE(frames_until_fetched());
    driver->frame();
    EXPECT_EQ(driver->game.viewer(), nullptr);
    EXPECT_TRUE(driver->loop().leaderboard_mode);
    const std::string message = driver->game.leaderboard_screens().watch_message();
    EXPECT_EQ(message.rfind("Could not fetch the recording: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Could not fetch the recording: ").size());
}

TEST_F(WatchTest, WithoutASelectedRowThereIsNoWatchButton) {
    driver->release_number(6);
    driver->click(610, 560);
    for (int i = 0; i < 5; ++i) driver->frame();
    EXPECT_FALSE(driver->game.watch_fetching());
    EXPECT_EQ(driver->game.viewer(), nullptr);
    EXPECT_EQ(server->kept_run_requests(), 0);
}


// Watch end to end: the run is submitted through the name entry to a real
// server, which keeps its record; the table it serves back then opens that
// very record in the viewer.
TEST(WatchFromARealServer, TheSubmittedRunOpensInTheViewerAtItsFirstAction) {
    const auto run = testing::find_ended_run(3, false);
    ASSERT_TRUE(run.has_value());
    TestDirectory directory;
    leaderboard::ServerConfig config;
    config.bind_address = "127.0.0.1";
    config.port = 0;
    config.data_directory = directory.path();
    auto store = leaderboard::open_csv_store(directory.path());
    ASSERT_TRUE(store.ok()) << store.error();
    auto server = leaderboard::Server::start(config, std::move(store).value());
    ASSERT_TRUE(server.ok()) << server.error();

    std::optional<GameDriver> game;
    open_game_on(game, server.value()->port());
    GameDriver& driver = *game;
    ASSERT_TRUE(driver.ready());
    offer_run(driver, run->dungeon);
    ASSERT_TRUE(submit_name(driver, "abc"));
    ASSERT_EQ(driver.game.leaderboard_client().screen(), leaderboard::LeaderboardScreen::Table);
    ASSERT_EQ(driver.game.leaderboard_client().table().size(), 1u);

    driver.click(740, 78 + 18);  // the first and only row
    driver.frame();
    ASSERT_TRUE(driver.game.leaderboard_screens().selected_row().has_value());
    driver.release_number(6);  // Watch: after New run, Quit and the three sorts
    driver.frame();
    for (int i = 0; i < 2000 && driver.game.watch_fetching(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        driver.frame();
    }
    driver.frame();
    ASSERT_NE(driver.game.viewer(), nullptr);
    const std::size_t actions = run->dungeon.actions.size();
    EXPECT_EQ(driver.loop().title, "Tolvane replay: action 0 of " + std::to_string(actions));
    EXPECT_EQ(driver.game.viewer()->action_count(), actions);
    EXPECT_TRUE(driver.game.viewer()->dungeon().same_state(Dungeon::create(run->dungeon.seed)));
    server.value()->stop();
}

// The keys of the name entry: Backspace takes back the last character, Enter
// confirms, and the accepted run's place in the table is shown.
TEST_F(LeaderboardScreensTest, BackspaceErasesAndEnterConfirmsTheNameAndTheRankIsShown) {
    const Dungeon dead = dead_run();
    const LeaderboardEntry own{name_from_ascii("ABC"), dead.player_treasure(), std::nullopt,
                               world::to_save_bytes(dead).size()};
    std::vector<LeaderboardEntry> table = rows(3);
    table.insert(table.begin() + 1, own);
    start(table);

    driver->type("ax");
    driver->frame();
    driver->press(SDLK_BACKSPACE);
    driver->frame();
    ASSERT_TRUE(client().name_entry().has_value());
    EXPECT_EQ(client().name_entry()->characters, name_from_ascii("A  "));
    EXPECT_EQ(client().name_entry()->typed, 1u);

    // Typed and confirmed in one frame: the letters count before Enter.
    driver->type("bc");
    driver->press(SDLK_RETURN);
    driver->frame();
    EXPECT_TRUE(client().sending());
    ASSERT_TRUE(driver->frames_until_sent());
    ASSERT_EQ(client().screen(), leaderboard::LeaderboardScreen::Table);
    ASSERT_TRUE(client().accepted_rank().has_value());
    EXPECT_EQ(*client().accepted_rank(), (leaderboard::LeaderboardClient::Rank{2, 4}));
    driver->frame();
    // The line in the header, right of the title, in its pale yellow.
    int yellow = 0;
    for (int y = 10; y < 40; ++y) {
        for (int x = 250; x < 790; ++x) yellow += driver->canvas().at(x, y) == Rgba{255, 255, 136, 255} ? 1 : 0;
    }
    EXPECT_GT(yellow, 40);
}

TEST_F(LeaderboardScreensTest, EscapeInTheNameEntryGoesBackToTheEndOfRunPanel) {
    start(rows(1));
    driver->type("ab");
    driver->frame();
    driver->press(SDLK_ESCAPE);
    driver->frame();
    EXPECT_FALSE(driver->loop().leaderboard_mode);
    EXPECT_TRUE(driver->game.dungeon().player_dead());  // the run is still the dead one
    // Its panel offers Submit again (key 2), which starts on an empty name.
    driver->release_number(2);
    driver->frame();
    EXPECT_TRUE(driver->loop().leaderboard_mode);
    ASSERT_TRUE(client().name_entry().has_value());
    EXPECT_EQ(client().name_entry()->typed, 0u);
}

TEST(LeaderboardSending, EscapeWhileSendingGivesUpAndKeepsTheName) {
    // A server that takes the connection but never answers.
    auto listener = net::Listener::bind("127.0.0.1", 0, 8);
    ASSERT_TRUE(listener) << listener.error();
    std::optional<GameDriver> driver;
    open_game_on(driver, listener->port());
    ASSERT_TRUE(driver->ready());
    offer_run(*driver, dead_run());
    auto& client = driver->game.leaderboard_client();
    driver->type("abc");
    driver->press(SDLK_RETURN);
    driver->frame();
    ASSERT_TRUE(client.sending());
    driver->press(SDLK_ESCAPE);
    driver->frame();
    EXPECT_FALSE(client.sending());
    EXPECT_TRUE(driver->loop().leaderboard_mode);
    ASSERT_EQ(client.screen(), leaderboard::LeaderboardScreen::NameEntry);
    EXPECT_EQ(client.name_entry()->characters, name_from_ascii("ABC"));
}

// A server that does not answer: the player is told the run was not sent,
// and Retry sends the same record to a server started afterwards.
TEST(LeaderboardSending, ARunNotSentIsSaidSoAndRetrySendsItOnceTheServerIsThere) {
    std::uint16_t port = 0;
    {
        auto probe = net::Listener::bind("127.0.0.1", 0, 1);
        ASSERT_TRUE(probe) << probe.error();
        port = probe->port();
    }  // closed: nothing listens on the port now
    std::optional<GameDriver> driver;
    open_game_on(driver, port);
    ASSERT_TRUE(driver->ready());
    const Dungeon dead = dead_run();
    offer_run(*driver, dead);
    auto& client = driver->game.leaderboard_client();
    driver->type("xyz");
    driver->press(SDLK_RETURN);
    driver->frame();
    ASSERT_TRUE(driver->frames_until_sent());
    ASSERT_EQ(client.screen(), leaderboard::LeaderboardScreen::NotSent);
    EXPECT_FALSE(client.accepted());
    driver->frame();
    int white = 0;
    for (int y = 20; y < 50; ++y) {
        for (int x = 20; x < 400; ++x) white += driver->canvas().at(x, y) == Rgba{255, 255, 255, 255} ? 1 : 0;
    }
    EXPECT_GT(white, 50) << "no \"Not sent\" line";

    const LeaderboardEntry own{name_from_ascii("XYZ"), dead.player_treasure(), std::nullopt,
                               world::to_save_bytes(dead).size()};
    FakeLeaderboardServer server({own}, "OK.", port);
    driver->release_number(1);  // Retry, the screen's first button
    driver->frame();
    ASSERT_TRUE(driver->frames_until_sent());
    EXPECT_EQ(client.screen(), leaderboard::LeaderboardScreen::Table);
    EXPECT_TRUE(client.accepted());
    ASSERT_TRUE(client.accepted_rank().has_value());
    EXPECT_EQ(*client.accepted_rank(), (leaderboard::LeaderboardClient::Rank{1, 1}));
    ASSERT_EQ(client.table().size(), 1u);
    EXPECT_TRUE(client.is_highlighted(client.table()[0]));  // the same record, under the same name
}


// The table screen after a seeded run: the seed over it, the rank on the
// table shown, and a switch to all runs and back. A dead run of `run_seed` as
// the name entry tests offer them; the own row is 2nd of 2 on the seed, 3rd
// of 4 in all.
class SeedTableScreenTest : public ::testing::Test {
protected:
    // `earlier_runs` rows of other seeds come before all of these in the whole table.
    void start(std::optional<leaderboard::ChosenSeed> chosen, bool server_knows_seed_tables = true,
               std::size_t earlier_runs = 0) {
        Dungeon dead = Dungeon::create(run_seed);
        dead.player().health = 0;
        own = LeaderboardEntry{name_from_ascii("ABC"), dead.player_treasure(), std::nullopt,
                               world::to_save_bytes(dead).size()};
        tables.by_seed[run_seed] = {seed_row, own};
        tables.all = {other_row, seed_row, own, LeaderboardEntry{name_from_ascii("OLD"), 1, 70, 30}};
        tables.all.insert(tables.all.begin(), earlier_runs, LeaderboardEntry{name_from_ascii("FIL"), 1, 10, 10});
        tables.knows_seed_tables = server_knows_seed_tables;
        server.emplace(tables);
        ::setenv("TOLVANE_LEADERBOARD_HOST", "127.0.0.1", 1);
        ::setenv("TOLVANE_LEADERBOARD_PORT", std::to_string(server->port()).c_str(), 1);
        driver.emplace(800, 600, chosen ? std::optional<std::uint64_t>(chosen->seed) : std::nullopt, std::nullopt);
        ::unsetenv("TOLVANE_LEADERBOARD_HOST");
        ::unsetenv("TOLVANE_LEADERBOARD_PORT");
        ASSERT_TRUE(driver->ready());
        client().choose_seed(chosen);
        offer_run(*driver, dead);
        ASSERT_TRUE(submit_name(*driver, "abc"));
        ASSERT_EQ(client().screen(), leaderboard::LeaderboardScreen::Table);
        driver->frame();
    }
    leaderboard::LeaderboardClient& client() { return driver->game.leaderboard_client(); }

    // Pixels of exactly `colour` in the header right of the title.
    int header_pixels(Rgba colour, int from_x = 250, int to_x = 790) {
        int count = 0;
        for (int y = 10; y < 42; ++y) {
            for (int x = from_x; x < to_x; ++x) count += driver->canvas().at(x, y) == colour ? 1 : 0;
        }
        return count;
    }
    // The columns of the header (right of the title) that hold `colour`: first and last.
    std::pair<int, int> header_extent(Rgba colour) {
        int first = 800, last = -1;
        for (int y = 10; y < 42; ++y) {
            for (int x = 250; x < 790; ++x) {
                if (driver->canvas().at(x, y) != colour) continue;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
        return {first, last};
    }
    // The switch's face, bottom right: right of where Watch stands.
    Rgba switch_face() { return driver->canvas().at(735, 545); }

    static constexpr Rgba kWhite{255, 255, 255, 255};
    static constexpr Rgba kRankYellow{255, 255, 136, 255};
    static constexpr Rgba kButtonFace{85, 85, 85, 255};
    const LeaderboardEntry seed_row{name_from_ascii("SED"), 9, 100, 50};
    const LeaderboardEntry other_row{name_from_ascii("OTH"), 4, 70, 60};
    std::uint64_t run_seed = 12;
    LeaderboardEntry own;
    testing::FakeTables tables;
    std::optional<testing::FakeServer> server;
    std::optional<GameDriver> driver;
};

TEST_F(SeedTableScreenTest, AnUnseededRunKeepsThePlainTableScreen) {
    start(std::nullopt);
    EXPECT_EQ(client().table(), tables.all);
    EXPECT_EQ(rank_line(client()), "Your run is on the table: rank 3 of 4");
    EXPECT_TRUE(server->seed_requests().empty());
    // No seed in the header's right half, no switch, and Tab changes nothing.
    EXPECT_EQ(header_pixels(kWhite, 560), 0);
    EXPECT_NE(switch_face(), kButtonFace);
    driver->press(SDLK_TAB);
    driver->frame();
    EXPECT_EQ(client().table(), tables.all);
}

TEST_F(SeedTableScreenTest, TheSeedsTableComesFirstAndTheSwitchAndTabGoBetweenTheTables) {
    start(leaderboard::ChosenSeed{12, false});
    EXPECT_EQ(server->seed_requests(), (std::vector<std::uint64_t>{12}));
    EXPECT_EQ(client().table(), tables.by_seed[12]);
    EXPECT_EQ(rank_line(client()), "Rank 2 of 2 on this seed");
    EXPECT_GT(header_pixels(kWhite, 560), 30);  // "Seed 12", right-aligned
    EXPECT_EQ(switch_face(), kButtonFace);
    // The own row, second, in its green.
    EXPECT_EQ(driver->canvas().at(750, 78 + 36 + 18), (Rgba{58, 85, 58, 255}));

    // The switch comes after New run, Quit and the three sorts: key 6. The
    // frame after it draws the other table.
    driver->release_number(6);
    driver->frame();
    driver->frame();
    EXPECT_FALSE(client().showing_seed_table());
    EXPECT_EQ(client().table(), tables.all);
    EXPECT_EQ(rank_line(client()), "Rank 3 of 4 of all runs");
    EXPECT_EQ(driver->canvas().at(750, 78 + 2 * 36 + 18), (Rgba{58, 85, 58, 255}));

    driver->press(SDLK_TAB);
    driver->frame();
    EXPECT_TRUE(client().showing_seed_table());
    // The sorts still take keys 3 to 5, and a selected row's Watch comes after the switch.
    driver->release_number(4);  // by treasure: SED 9 before the own run's
    driver->frame();
    EXPECT_EQ(client().table().front(), seed_row);
    driver->click(740, 78 + 18);
    driver->frame();
    ASSERT_EQ(driver->game.leaderboard_screens().selected_row(), seed_row);
    driver->release_number(7);  // Watch
    driver->frame();
    EXPECT_EQ(driver->game.leaderboard_screens().watch_message(), "Fetching the recording...");
    EXPECT_TRUE(client().showing_seed_table());
}

TEST_F(SeedTableScreenTest, TheDaysSeedAndTheRankShareTheHeaderWithoutOverlapping) {
    // The longest header: the date and seed of the day, and the rank among all runs.
    run_seed = 20261215;
    start(leaderboard::ChosenSeed{20261215, true}, true, 1200);
    driver->press(SDLK_TAB);
    driver->frame();
    ASSERT_EQ(rank_line(client()), "Rank 1203 of 1204 of all runs");
    const auto [rank_first, rank_last] = header_extent(kRankYellow);
    const auto [seed_first, seed_last] = header_extent(kWhite);
    ASSERT_GT(rank_last, rank_first);
    ASSERT_GT(seed_last, seed_first);
    EXPECT_GE(rank_first, 250);
    EXPECT_LT(rank_last + 10, seed_first);
    EXPECT_LE(seed_last, 790);
}

TEST_F(SeedTableScreenTest, AnOlderServerShowsAllRunsUnderTheSeedWithoutASwitch) {
    start(leaderboard::ChosenSeed{12, false}, false);
    EXPECT_EQ(server->seed_requests(), (std::vector<std::uint64_t>{12}));
    EXPECT_EQ(client().table(), tables.all);
    EXPECT_EQ(rank_line(client()), "Rank 3 of 4 of all runs");
    EXPECT_GT(header_pixels(kWhite, 560), 30);  // "Seed 12: all runs"
    EXPECT_NE(switch_face(), kButtonFace);
    driver->release_number(6);
    driver->press(SDLK_TAB);
    driver->frame();
    EXPECT_EQ(client().table(), tables.all);
}

TEST(SeedTableScreen, ARefusalAsACopyIsShownLikeTheOthers) {
    testing::FakeTables tables;
    tables.submission_reply = "Not your run!";
    testing::FakeServer server(tables);
    std::optional<GameDriver> driver;
    open_game_on(driver, server.port());
    ASSERT_TRUE(driver->ready());
    driver->game.leaderboard_client().choose_seed(leaderboard::ChosenSeed{12, false});
    offer_run(*driver, dead_run());
    ASSERT_TRUE(submit_name(*driver, "abc"));
    EXPECT_EQ(driver->game.leaderboard_client().screen(), leaderboard::LeaderboardScreen::Error);
    EXPECT_EQ(driver->game.leaderboard_client().server_reply(), std::optional<std::string>("Not your run!"));
}

}  // namespace leaderboard_screens_test
}  // namespace tolvane::presentation
