#include "leaderboard/client.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "leaderboard/net.hpp"
#include "support/fake_server.hpp"
#include "support/run_fixtures.hpp"
#include "leaderboard/server.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace client_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

LeaderboardEntry entry(const char (&name)[4], std::int32_t treasure, std::optional<std::uint64_t> rounds,
                       std::uint64_t size = 1) {
    return {name_from_ascii(name), treasure, rounds, size};
}

std::string name_text(const LeaderboardClient& client) {
    std::string out;
    for (char32_t c : client.name_entry()->characters) out += static_cast<char>(c);
    return out;
}

// A loopback listener that answers its connections one after another with the
// scripted handlers, and records what each one received.
class FakeServer {
public:
    using Handler = std::function<void(net::Socket&)>;
    explicit FakeServer(std::vector<Handler> script) {
        auto listener = net::Listener::bind("127.0.0.1", 0, 8);
        if (!listener) throw std::runtime_error(listener.error());
        listener_ = std::move(listener).value();
        thread_ = std::thread([this, script = std::move(script)] {
            for (const auto& handler : script) {
                auto socket = listener_.accept();
                if (!socket) return;
                (void)socket->set_timeout(std::chrono::seconds(5));
                handler(socket.value());
            }
        });
    }
    ~FakeServer() {
        listener_.wake();
        thread_.join();
    }
    ServerAddress address() const { return {"127.0.0.1", listener_.port()}; }

private:
    net::Listener listener_;
    std::thread thread_;
};

// Reads what a submission sends (up to the half-close) and answers `reply`.
FakeServer::Handler answer_submission(Bytes reply, Bytes* received = nullptr) {
    return [reply, received](net::Socket& socket) {
        auto bytes = socket.receive_to_end(64);
        if (received && bytes) *received = bytes.value();
        (void)socket.send_all(reply);
    };
}

// Reads the 20-byte marker of a table request and answers `table`.
FakeServer::Handler answer_table(Bytes table) {
    return [table](net::Socket& socket) {
        (void)socket.receive_exact(20);
        (void)socket.send_all(table);
    };
}

// An address where nothing listens: a port that was free a moment ago.
ServerAddress unreachable_address() {
    auto listener = net::Listener::bind("127.0.0.1", 0, 1);
    return {"127.0.0.1", listener->port()};
}

TEST(NameEntry, TypingUpperCasesLettersAndDropsEverythingElse) {
    struct Case {
        std::vector<std::string> frames;  // the text input of successive frames
        std::string name;
        std::size_t typed;
    };
    const Case cases[] = {
        {{"a", "b", "1"}, "AB1", 3},
        {{"abcd"}, "ABC", 3},
        {{"a", "-", "b", " ", "c"}, "ABC", 3},
        {{"x\xC3\xA4y"}, "XY ", 2},  // a non-ASCII letter is not a name character
        {{"9", ""}, "9  ", 1},
        {{"\xFF" "z"}, "Z  ", 1},  // a stray byte is dropped, the rest is read
    };
    for (const auto& c : cases) {
        LeaderboardClient client(unreachable_address());
        client.offer({1, 2, 3}, 0, std::nullopt);
        for (const auto& frame : c.frames) client.type(frame);
        EXPECT_EQ(name_text(client), c.name);
        EXPECT_EQ(client.name_entry()->typed, c.typed);
        EXPECT_EQ(client.name_complete(), c.typed == 3);
    }
}

TEST(NameEntry, EraseAndConfirmWaitForThreeCharacters) {
    LeaderboardClient client(unreachable_address());
    client.offer({1, 2, 3}, 0, std::nullopt);
    client.type("ab");
    client.erase();
    client.confirm();
    ASSERT_TRUE(client.name_entry());
    EXPECT_EQ(name_text(client), "AB ");
    EXPECT_EQ(client.screen(), LeaderboardScreen::NameEntry);
    client.type("c");
    client.erase();
    EXPECT_EQ(name_text(client), "   ");
    EXPECT_EQ(client.name_entry()->typed, 0u);
    client.type("XYZ");
    EXPECT_EQ(name_text(client), "XYZ");
}

TEST(Offer, ComputesTheOwnEntryFromTheRun) {
    auto dead = testing::find_ended_run(1, false);
    auto found = testing::find_ended_run(1, true);
    ASSERT_TRUE(dead && found);
    LeaderboardClient client(unreachable_address());
    client.offer(dead->dungeon);
    EXPECT_EQ(client.own_entry(), (LeaderboardEntry{{U' ', U' ', U' '}, dead->dungeon.player_treasure(),
                                                    std::nullopt, dead->bytes.size()}));
    EXPECT_EQ(client.name_entry()->run_bytes, dead->bytes);
    EXPECT_EQ(client.screen(), LeaderboardScreen::NameEntry);
    client.offer(found->dungeon);
    EXPECT_EQ(client.own_entry()->rounds, found->dungeon.round);
}

TEST(Submission, SendsMarkerNameFrameAndRecordThenHalfCloses) {
    // The 37-byte record of seed 12 345 678 with Up, LevelUp of Leg, Right.
    Bytes record = {0x1A, 0x0D, 0x0A};
    const std::string words = "tolvane version: 1.0.0";
    record.insert(record.end(), words.begin(), words.end());
    record.insert(record.end(), {0x0D, 0x0A, 0xFC, 0x4E, 0x61, 0xBC, 0x00, 0x03, 0x00, 0x04, 0x01, 0x03});
    ASSERT_EQ(record.size(), 37u);

    Bytes received;
    FakeServer fake({answer_submission({'O', 'K', '.'}, &received)});
    const SubmissionResult result = submit_run(fake.address(), name_from_ascii("ABC"), record);
    EXPECT_EQ(result.kind, SubmissionResult::Kind::Accepted);

    Bytes expected = {'B', 'E', 'G', 'I', 'N', ' ', 'T', 'H', 'E', ' ', 'M', 'I', 'N', 'I', 'N', 'G', ' ', 'L', 'O', 'G',
                      0x3E, 0x41, 0x42, 0x43, 0x3C};
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(received.size(), 62u);
    EXPECT_EQ(received, expected);  // complete only because the client half-closed
}

TEST(Confirm, RepliesOtherThanOkAreShownUnlessTheyAreNotText) {
    struct Case {
        const char* what;
        Bytes reply;
        std::optional<std::string> stored;
        LeaderboardScreen screen;
    };
    // A reply that is no text at all is no answer: the run was not sent.
    const Case cases[] = {
        {"accepted", {'O', 'K', '.'}, std::nullopt, LeaderboardScreen::Table},
        {"refused", {'N', 'o', ' ', 's', 'p', 'a', 'm', '!'}, "No spam!", LeaderboardScreen::Error},
        {"closed without a reply", {}, "", LeaderboardScreen::Error},
        {"not UTF-8", {'O', 'K', 0xFF}, std::nullopt, LeaderboardScreen::NotSent},
        {"OK with a line feed", {'O', 'K', '.', '\n'}, "OK.\n", LeaderboardScreen::Error},
        {"a copied run", {'N', 'o', 't', ' ', 'y', 'o', 'u', 'r', ' ', 'r', 'u', 'n', '!'}, "Not your run!",
         LeaderboardScreen::Error},
    };
    const std::vector<LeaderboardEntry> table = {entry("ABC", 1, 2), entry("DEF", 3, std::nullopt)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer fake({answer_submission(c.reply), answer_table(encode_table(table))});
        LeaderboardClient client(fake.address());
        client.offer({1, 2, 3}, 0, std::nullopt);
        client.type("abc");
        client.confirm();
        EXPECT_FALSE(client.name_entry());
        EXPECT_EQ(client.server_reply(), c.stored);
        EXPECT_EQ(client.screen(), c.screen);
        EXPECT_EQ(client.accepted(), c.screen == LeaderboardScreen::Table);
        EXPECT_EQ(client.table(), table);  // fetched whatever the submission came to
    }
}

TEST(Confirm, TableThatDoesNotDecodeLeavesAnEmptyTable) {
    const Bytes with_extra_byte = {0x00, 0x00};
    FakeServer fake({answer_submission({'O', 'K', '.'}), answer_table(with_extra_byte)});
    LeaderboardClient client(fake.address());
    client.offer({1}, 0, std::nullopt);
    client.type("abc");
    client.confirm();
    EXPECT_TRUE(client.table().empty());
    EXPECT_EQ(client.screen(), LeaderboardScreen::Table);
}

TEST(Confirm, UnreachableServerLeavesTheRunToBeSentAgain) {
    LeaderboardClient client(unreachable_address());
    client.offer({1, 2, 3}, 0, std::nullopt);
    client.type("abc");
    client.confirm();
    EXPECT_FALSE(client.server_reply());
    EXPECT_TRUE(client.table().empty());
    EXPECT_EQ(client.screen(), LeaderboardScreen::NotSent);
    EXPECT_FALSE(client.accepted());
    // Leaving the screen lets the run go (the game can offer it again).
    client.forget_server_reply();
    EXPECT_EQ(client.screen(), LeaderboardScreen::Table);
}

TEST(Confirm, CancelGivesUpTheExchangeAndRetryWithNobodyThereFailsAgain) {
    // Takes the submission but answers only after the client has given up.
    auto hold = [](net::Socket&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    FakeServer fake({hold, hold});
    LeaderboardClient reaching(fake.address());
    reaching.offer({7, 8, 9}, 3, std::nullopt);
    reaching.type("abc");
    reaching.start_confirm();
    ASSERT_TRUE(reaching.sending());
    reaching.cancel();
    EXPECT_FALSE(reaching.sending());
    ASSERT_TRUE(reaching.name_entry());
    EXPECT_EQ(name_text(reaching), "ABC");
    EXPECT_EQ(reaching.name_entry()->run_bytes, (Bytes{7, 8, 9}));
    EXPECT_EQ(reaching.screen(), LeaderboardScreen::NameEntry);

    LeaderboardClient client(unreachable_address());
    client.retry();  // nothing failed yet: nothing to send
    EXPECT_FALSE(client.sending());
    client.offer({7, 8, 9}, 3, std::nullopt);
    client.type("abc");
    client.confirm();
    ASSERT_EQ(client.screen(), LeaderboardScreen::NotSent);
    client.retry();
    EXPECT_TRUE(client.sending());
    EXPECT_EQ(client.screen(), LeaderboardScreen::NameEntry);  // as while any Confirm runs
    client.wait();
    EXPECT_EQ(client.screen(), LeaderboardScreen::NotSent);
    EXPECT_EQ(client.own_entry()->name, name_from_ascii("ABC"));
}

TEST(NameEntry, EraseLastTakesBackOneCharacterAtATime) {
    LeaderboardClient client(unreachable_address());
    client.offer({1}, 0, std::nullopt);
    client.erase_last();  // nothing typed: nothing happens
    EXPECT_EQ(client.name_entry()->typed, 0u);
    client.type("abc");
    client.erase_last();
    EXPECT_EQ(name_text(client), "AB ");
    EXPECT_EQ(client.name_entry()->typed, 2u);
    client.type("z");
    EXPECT_EQ(name_text(client), "ABZ");
    client.erase_last();
    client.erase_last();
    client.erase_last();
    EXPECT_EQ(name_text(client), "   ");
    EXPECT_EQ(client.name_entry()->typed, 0u);
}

TEST(Confirm, SilentServerTimesOut) {
    // Accepts, but neither answers nor closes until after the client has given up.
    auto hold = [](net::Socket&) { std::this_thread::sleep_for(std::chrono::milliseconds(1'000)); };
    FakeServer fake({hold, hold});
    LeaderboardClient client(fake.address(), {std::chrono::milliseconds(500), std::chrono::milliseconds(300)});
    client.offer({1, 2, 3}, 0, std::nullopt);
    client.type("abc");
    client.confirm();
    EXPECT_FALSE(client.server_reply());
    EXPECT_TRUE(client.table().empty());
}

// The exchange runs beside the caller: until its results are taken back the
// name entry stays, takes no typing, and nothing else of the client changes.
TEST(Confirm, RunsBesideTheCallerUntilItsResultsAreTakenBack) {
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    const std::vector<LeaderboardEntry> table = {entry("ABC", 1, 2)};
    FakeServer fake({[answered](net::Socket& socket) {
                         (void)socket.receive_to_end(64);
                         answered.wait();
                         (void)socket.send_all(std::string_view("No spam!"));
                     },
                     answer_table(encode_table(table))});
    LeaderboardClient client(fake.address());
    client.offer({1, 2, 3}, 0, std::nullopt);
    client.type("abc");
    client.start_confirm();
    EXPECT_TRUE(client.sending());
    EXPECT_FALSE(client.poll());
    client.type("x");
    client.erase();
    client.start_confirm();  // a second Confirm while one runs does nothing
    ASSERT_TRUE(client.name_entry());
    EXPECT_EQ(name_text(client), "ABC");
    EXPECT_EQ(client.screen(), LeaderboardScreen::NameEntry);
    EXPECT_EQ(client.own_entry()->name, name_from_ascii("ABC"));
    EXPECT_FALSE(client.server_reply());

    answer.set_value();
    while (!client.poll()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(client.sending());
    EXPECT_FALSE(client.name_entry());
    EXPECT_EQ(client.server_reply(), "No spam!");
    EXPECT_EQ(client.table(), table);
}

// A client that goes while its exchange waits for a silent server does not
// wait with it; the exchange ends on its own once the server lets go, without
// asking for the table.
TEST(Confirm, AClientThatGoesDoesNotWaitForItsExchange) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> finished;
    FakeServer fake({[released, &finished](net::Socket& socket) {
        (void)socket.receive_to_end(64);
        released.wait();
        socket.close();
        finished.set_value();
    }});
    {
        LeaderboardClient client(fake.address());
        client.offer({1, 2, 3}, 0, std::nullopt);
        client.type("abc");
        client.start_confirm();
        EXPECT_TRUE(client.sending());
    }  // gone while the server holds the submission
    release.set_value();
    finished.get_future().wait();
}

class ConfirmWithServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = Server::start({"127.0.0.1", 0, directory.path()});
        ASSERT_TRUE(started) << started.error();
        server = std::move(started).value();
    }
    TestDirectory directory;
    std::unique_ptr<Server> server;
};

TEST_F(ConfirmWithServer, AcceptedRunComesBackHighlighted) {
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    // "localhost" may resolve to an IPv6 address first, where nothing listens.
    LeaderboardClient client({"localhost", server->port()});
    // The second time is a retry of the same run under the same name: the
    // server answers "OK." and keeps its one row, which is highlighted again.
    for (int round = 1; round <= 2; ++round) {
        client.offer(run->dungeon);
        client.type("q1z");
        client.confirm();
        EXPECT_EQ(client.screen(), LeaderboardScreen::Table);
        ASSERT_EQ(client.table().size(), 1u);
        for (const auto& row : client.table()) {
            EXPECT_EQ(row, client.own_entry());
            EXPECT_TRUE(client.is_highlighted(row));
        }
    }
    EXPECT_EQ(client.own_entry()->name, name_from_ascii("Q1Z"));
    EXPECT_FALSE(client.is_highlighted(entry("Q1Z", 0, std::nullopt)));
}

TEST_F(ConfirmWithServer, RefusedRunShowsTheErrorScreenForGood) {
    LeaderboardClient client({"127.0.0.1", server->port()});
    const testing::PlayedRun in_progress = testing::play_run(8, 3);
    client.offer(in_progress.dungeon);
    client.type("abc");
    client.confirm();
    EXPECT_EQ(client.server_reply(), "No early exits!");
    EXPECT_EQ(client.screen(), LeaderboardScreen::Error);

    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    client.offer(run->dungeon);
    client.type("abc");
    client.confirm();
    EXPECT_EQ(client.table().size(), 1u);
    EXPECT_EQ(client.server_reply(), "No early exits!");  // never cleared
    EXPECT_EQ(client.screen(), LeaderboardScreen::Error);
}

TEST(Sorting, OrdersAreStableAndCompose) {
    const std::vector<LeaderboardEntry> table = {
        entry("BOB", 10, 50), entry("AL1", 30, std::nullopt), entry("BOB", 30, 20), entry("9ZZ", 5, std::nullopt),
        entry("AL1", 10, 20), entry("ZED", 30, 5),
    };
    std::vector<LeaderboardEntry> by_name = table;
    sort_by_name(by_name);
    EXPECT_EQ(by_name, (std::vector<LeaderboardEntry>{entry("9ZZ", 5, std::nullopt), entry("AL1", 30, std::nullopt),
                                                       entry("AL1", 10, 20), entry("BOB", 10, 50),
                                                       entry("BOB", 30, 20), entry("ZED", 30, 5)}));

    std::vector<LeaderboardEntry> by_treasure = table;
    sort_by_treasure(by_treasure);
    EXPECT_EQ(by_treasure, (std::vector<LeaderboardEntry>{entry("AL1", 30, std::nullopt), entry("BOB", 30, 20),
                                                           entry("ZED", 30, 5), entry("BOB", 10, 50),
                                                           entry("AL1", 10, 20), entry("9ZZ", 5, std::nullopt)}));

    std::vector<LeaderboardEntry> by_time = table;
    sort_by_finish_time(by_time);
    EXPECT_EQ(by_time, (std::vector<LeaderboardEntry>{entry("ZED", 30, 5), entry("BOB", 30, 20), entry("AL1", 10, 20),
                                                       entry("BOB", 10, 50), entry("AL1", 30, std::nullopt),
                                                       entry("9ZZ", 5, std::nullopt)}));

    // Treasure, then name: names ascending, equal names by descending treasure.
    std::vector<LeaderboardEntry> composed = table;
    sort_by_treasure(composed);
    sort_by_name(composed);
    EXPECT_EQ(composed, (std::vector<LeaderboardEntry>{entry("9ZZ", 5, std::nullopt), entry("AL1", 30, std::nullopt),
                                                        entry("AL1", 10, 20), entry("BOB", 30, 20),
                                                        entry("BOB", 10, 50), entry("ZED", 30, 5)}));
}

}  // namespace client_test
}  // namespace tolvane::leaderboard

namespace tolvane::leaderboard {
namespace client_test {

// A server that answers a table request with a stream of bytes that never
// ends on its own: `chunk` bytes every `pause`, until the client goes.
FakeServer::Handler endless_table(std::size_t chunk, std::chrono::milliseconds pause) {
    return [chunk, pause](net::Socket& socket) {
        (void)socket.receive_exact(20);
        const Bytes bytes(chunk, 0x41);
        for (int i = 0; i < 1'000'000; ++i) {
            if (!socket.send_all(bytes)) return;
            if (pause.count() > 0) std::this_thread::sleep_for(pause);
        }
    };
}

TEST(FetchTable, EndlessRepliesEndAsFailures) {
    struct Case {
        const char* what;
        FakeServer::Handler handler;
        ClientTimeouts timeouts;
    };
    const Case cases[] = {
        // A byte every 50 ms never trips the 2 s silence limit; the deadline ends it.
        {"trickle past the deadline", endless_table(1, std::chrono::milliseconds(50)),
         {std::chrono::seconds(2), std::chrono::seconds(2), std::chrono::milliseconds(400)}},
        // Fast enough to pass 64 MiB well within the deadline; the size cap ends it.
        {"reply over 64 MiB", endless_table(1 << 20, std::chrono::milliseconds(0)),
         {std::chrono::seconds(2), std::chrono::seconds(10), std::chrono::seconds(60)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer fake({c.handler});
        auto table = fetch_table(fake.address(), c.timeouts);
        EXPECT_FALSE(table);
    }
}

TEST(Confirm, TricklingServerEndsAsUnreachable) {
    // The submission's reply trickles as well; both exchanges end at their deadline.
    auto trickle = [](net::Socket& socket) {
        (void)socket.receive_exact(20);
        for (int i = 0; i < 200; ++i) {
            if (!socket.send_all(std::string_view("O"))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    FakeServer fake({trickle, endless_table(1, std::chrono::milliseconds(20))});
    LeaderboardClient client(fake.address(),
                             {std::chrono::seconds(1), std::chrono::seconds(1), std::chrono::milliseconds(300)});
    client.offer({1, 2, 3}, 0, std::nullopt);
    client.type("abc");
    client.confirm();
    EXPECT_FALSE(client.server_reply());
    EXPECT_TRUE(client.table().empty());
    EXPECT_EQ(client.screen(), LeaderboardScreen::NotSent);  // as a server that never answered
}

// The seed table request: the marker, the seed's 8 bytes least significant
// first and the half-close; the reply tells a table (maybe empty) from a
// server that does not know the request and from a failure.
TEST(FetchSeedTable, TellsTheSeedsRowsFromAnOlderServerAndFromFailures) {
    const std::vector<LeaderboardEntry> rows = {entry("ABC", 5, 99, 40), entry("XYZ", 1, std::nullopt, 41)};
    testing::FakeTables tables;
    tables.by_seed[0x0102030405060708u] = rows;
    tables.all = rows;
    testing::FakeTables older = tables;
    older.knows_seed_tables = false;

    {
        testing::FakeServer fake(tables);
        const ServerAddress address{"127.0.0.1", fake.port()};
        auto got = fetch_seed_table(address, 0x0102030405060708u);
        ASSERT_TRUE(got) << got.error();
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ(*got.value(), rows);
        // A seed without rows gets an empty table, not a refusal.
        auto none = fetch_seed_table(address, 42);
        ASSERT_TRUE(none) << none.error();
        ASSERT_TRUE(none->has_value());
        EXPECT_TRUE(none.value()->empty());

        const std::string marker = "GIVE ME A SEED TABLE";
        Bytes expected(marker.begin(), marker.end());
        expected.insert(expected.end(), {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
        ASSERT_EQ(fake.requests().size(), 2u);
        EXPECT_EQ(fake.requests()[0], expected);  // all of it arrived: the client half-closed
        EXPECT_EQ(fake.seed_requests(), (std::vector<std::uint64_t>{0x0102030405060708u, 42}));
    }
    {
        testing::FakeServer fake(older);
        auto got = fetch_seed_table({"127.0.0.1", fake.port()}, 0x0102030405060708u);
        ASSERT_TRUE(got) << got.error();
        EXPECT_FALSE(got->has_value());
    }
    struct Failure {
        const char* what;
        std::string reply;
    };
    const Failure failures[] = {
        {"another refusal", "Server error."},
        {"a table with a byte after it", std::string("\x00\x00", 2)},
        {"the wrong marker's reply cut short", "Wrong magic string"},
        {"nothing at all", ""},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        testing::FakeServer fake(Bytes(f.reply.begin(), f.reply.end()));
        EXPECT_FALSE(fetch_seed_table({"127.0.0.1", fake.port()}, 7));
    }
    EXPECT_FALSE(fetch_seed_table(unreachable_address(), 7));
}

// A stand-in server with two seeds on its table: the own run (treasure 3,
// died, 3 bytes) is on seed 20261215 at place 2 of 3, and 4 of 5 in all.
testing::FakeTables two_seeds() {
    const LeaderboardEntry own = entry("ABC", 3, std::nullopt, 3);
    testing::FakeTables tables;
    tables.by_seed[20261215] = {entry("SED", 9, 100), own, entry("SEE", 1, 50)};
    tables.by_seed[77] = {entry("OTH", 4, 70), entry("OTR", 2, std::nullopt)};
    tables.all = {entry("OTH", 4, 70), entry("SED", 9, 100), entry("OTR", 2, std::nullopt), own,
                  entry("SEE", 1, 50)};
    return tables;
}

void confirm_as_abc(LeaderboardClient& client, std::uint64_t seed) {
    client.offer({1, 2, 3}, 3, std::nullopt, seed);
    client.type("abc");
    client.confirm();
}

TEST(SeedTable, ASeededRunShowsItsSeedsTableFirstAndSwitchesToAllRuns) {
    const testing::FakeTables tables = two_seeds();
    testing::FakeServer fake(tables);
    LeaderboardClient client({"127.0.0.1", fake.port()});
    client.choose_seed(ChosenSeed{20261215, true});
    confirm_as_abc(client, 20261215);

    ASSERT_EQ(client.screen(), LeaderboardScreen::Table);
    EXPECT_EQ(client.table_seed(), (ChosenSeed{20261215, true}));
    EXPECT_FALSE(client.seed_tables_unknown());
    ASSERT_TRUE(client.showing_seed_table());
    EXPECT_EQ(client.table(), tables.by_seed.at(20261215));
    EXPECT_EQ(client.whole_table(), tables.all);
    EXPECT_EQ(client.accepted_rank(), (LeaderboardClient::Rank{2, 3}));
    EXPECT_EQ(fake.seed_requests(), (std::vector<std::uint64_t>{20261215}));
    ASSERT_EQ(fake.requests().size(), 3u);  // the submission, the seed's table, the whole table

    client.switch_table();
    EXPECT_FALSE(client.showing_seed_table());
    EXPECT_EQ(client.table(), tables.all);
    EXPECT_EQ(client.accepted_rank(), (LeaderboardClient::Rank{4, 5}));

    // A sort orders both tables, so switching back keeps it.
    client.sort_by_treasure();
    client.switch_table();
    EXPECT_EQ(client.table(), (std::vector<LeaderboardEntry>{entry("SED", 9, 100), entry("ABC", 3, std::nullopt, 3),
                                                            entry("SEE", 1, 50)}));
    // The rank stays the place in the order the server sent.
    EXPECT_EQ(client.accepted_rank(), (LeaderboardClient::Rank{2, 3}));

    // The next Confirm starts on the seed's table again.
    client.switch_table();
    confirm_as_abc(client, 20261215);
    EXPECT_TRUE(client.showing_seed_table());
}

TEST(SeedTable, OnlyARunOfTheChosenSeedAsksForItsTable) {
    const testing::FakeTables tables = two_seeds();
    struct Case {
        const char* what;
        std::optional<ChosenSeed> chosen;
        std::optional<std::uint64_t> run_seed;
    };
    const Case cases[] = {
        {"no seed chosen", std::nullopt, 20261215},
        {"a new run on a seed of its own", ChosenSeed{20261215, false}, 5},
        {"a run whose seed is not known", ChosenSeed{20261215, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakeServer fake(tables);
        LeaderboardClient client({"127.0.0.1", fake.port()});
        client.choose_seed(c.chosen);
        client.offer({1, 2, 3}, 3, std::nullopt, c.run_seed);
        client.type("abc");
        client.confirm();
        EXPECT_EQ(client.table_seed(), std::nullopt);
        EXPECT_FALSE(client.showing_seed_table());
        EXPECT_EQ(client.table(), tables.all);
        EXPECT_EQ(client.accepted_rank(), (LeaderboardClient::Rank{4, 5}));
        EXPECT_TRUE(fake.seed_requests().empty());
        EXPECT_EQ(fake.requests().size(), 2u);
    }
}

TEST(SeedTable, AnOlderServerGivesTheWholeTableInstead) {
    testing::FakeTables tables = two_seeds();
    tables.knows_seed_tables = false;
    testing::FakeServer fake(tables);
    LeaderboardClient client({"127.0.0.1", fake.port()});
    client.choose_seed(ChosenSeed{20261215, false});
    confirm_as_abc(client, 20261215);

    ASSERT_EQ(client.screen(), LeaderboardScreen::Table);
    EXPECT_EQ(client.table_seed(), (ChosenSeed{20261215, false}));
    EXPECT_TRUE(client.seed_tables_unknown());
    EXPECT_FALSE(client.has_seed_table());
    EXPECT_EQ(client.table(), tables.all);
    EXPECT_EQ(client.accepted_rank(), (LeaderboardClient::Rank{4, 5}));
    client.switch_table();  // nothing to switch to
    EXPECT_EQ(client.table(), tables.all);
    EXPECT_EQ(fake.requests().size(), 3u);
}

}  // namespace client_test
}  // namespace tolvane::leaderboard
