/*
 * Runs a real leaderboard server on a loopback port and checks its replies, its table and its CSV
 * file against each other. A client sends a 20-byte marker, followed for a submission by a
 * five-byte name frame and the run's bytes, then usually half-closes and reads until the server
 * closes. The fixture keeps one data directory across restarts, so a test can edit the file or a
 * setting and start again to have it take effect. Later tests start their own servers with short
 * time limits or with a slow store that shows how waiting runs share a write.
 */
#include "leaderboard/server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/net.hpp"
#include "support/run_fixtures.hpp"
#include "leaderboard/table_store.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace server_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The frame is passed with its brackets so that tests can also send malformed ones. With ">ABC<"
// the run begins at offset 25: 20 bytes of marker and 5 of frame.
Bytes submission(std::string_view frame, const Bytes& run) {
    const std::string head = "BEGIN THE MINING LOG" + std::string(frame);
    Bytes out(head.size() + run.size());
    std::copy(head.begin(), head.end(), out.begin());
    std::copy(run.begin(), run.end(), out.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return out;
}

// Gives each test an empty directory and a running server. The helpers talk to that server over a
// fresh connection per request, while csv() reads the file behind its back.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // Reads refuse_copies at each start, so a changed value needs a restart. A failed ASSERT here
    // returns from this helper only and leaves server without a new instance.
    void start(std::chrono::milliseconds io_timeout = std::chrono::seconds(30)) {
        ServerConfig config{"127.0.0.1", 0, directory.path(), io_timeout};
        config.refuse_copies = refuse_copies;
        auto started = Server::start(config);
        ASSERT_TRUE(started) << started.error();
        server = std::move(started).value();
    }
    // The old server is stopped and destroyed before the new one opens the same directory, so two
    // servers never work on one file. The new one gets its rows from that file alone.
    void restart() {
        server->stop();
        server.reset();
        start();
    }

    // Sends `request`, half-closes and reads until the server closes.
    Bytes exchange(const Bytes& request) const {
        auto socket = net::connect("127.0.0.1", server->port(), std::chrono::seconds(5));
        EXPECT_TRUE(socket) << socket.error();
        if (!socket) return {};
        EXPECT_TRUE(socket->set_timeout(std::chrono::seconds(30)));
        EXPECT_TRUE(socket->send_all(request));
        // Half-closing marks the end of the request. Without it, a request that is too short would
        // be answered only once the server's 30-second timeout had passed.
        EXPECT_TRUE(socket->shutdown_write());
        auto reply = socket->receive_to_end(64);
        EXPECT_TRUE(reply) << reply.error();
        return reply ? reply.value() : Bytes{};
    }
    std::string submit(std::string_view frame, const Bytes& run) const {
        return text_of(exchange(submission(frame, run)));
    }
    // An undecodable reply fails the test and comes back as an empty table, so a caller that
    // expects no rows still sees the failure from here.
    std::vector<LeaderboardEntry> table() const {
        auto decoded = decode_table(exchange(bytes_of("GIVE ME LEADERBOARDS")));
        EXPECT_TRUE(decoded) << decoded.error();
        return decoded ? decoded.value() : std::vector<LeaderboardEntry>{};
    }
    std::string csv() const { return directory.read(kTableFileName); }

    // Declared before server: members are destroyed in reverse order, so the server is gone before
    // its directory is.
    TestDirectory directory;
    std::unique_ptr<Server> server;
    // SetUp has already started a server with true by the time a test body runs; changing this has
    // no effect until restart().
    bool refuse_copies = true;
};

TEST_F(ServerTest, RefusalsAreAnsweredAndStoreNothing) {
    struct Case {
        const char* what;
        Bytes request;
        std::string reply;
    };
    const Bytes nothing;
    // Most cases sit on a boundary. 19 marker bytes are "missing", while 20 bytes with a
    // difference are "wrong"; ">AB" has three of the five frame bytes, while ">ABCD" has five but
    // no closing bracket; 1,000,001 run bytes are over the limit and 1,000,000 are not. The
    // literal after \xC4 is split because the following C would otherwise be read as another hex
    // digit.
    const std::vector<Case> cases = {
        {"no bytes at all", {}, "Magic string missing."},
        {"19 bytes of marker", bytes_of("GIVE ME LEADERBOARD"), "Magic string missing."},
        {"marker in lower case", bytes_of("give me leaderboards"), "Wrong magic string."},
        {"unknown marker", bytes_of("BEGIN THE MINING LOX>ABC<"), "Wrong magic string."},
        {"name frame cut short", submission(">AB", nothing), "Name missing."},
        {"lower-case name", submission(">abc<", nothing), "Invalid name."},
        {"brackets swapped", submission("<ABC>", nothing), "Invalid name."},
        {"blank in the name", submission(">A C<", nothing), "Invalid name."},
        {"byte outside the name characters", submission(">A\xC4" "C<", nothing), "Invalid name."},
        {"frame not closed", submission(">ABCD", nothing), "Invalid name."},
        {"empty run record", submission(">ABC<", nothing), "Version too old."},
        {"run record that is not one", submission(">ABC<", Bytes{0xFF, 1, 2}), "Version too old."},
        {"1 000 001 bytes of run", submission(">ABC<", Bytes(1'000'001, 0)), "No spam!"},
        // Banner length 0, seed 0, no actions, then bytes left over: decoded, and refused for that.
        {"1 000 000 bytes of run are decoded", submission(">ABC<", Bytes(1'000'000, 0)), "Version too old."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text_of(exchange(c.request)), c.reply);
    }
    // Starting the server does not create the file either, so its absence shows that no refused
    // request reached the disk.
    EXPECT_FALSE(directory.exists(kTableFileName));
    EXPECT_TRUE(table().empty());
}

TEST_F(ServerTest, EmptyTableIsOneZeroByteAndBytesAfterTheMarkerAreIgnored) {
    EXPECT_EQ(exchange(bytes_of("GIVE ME LEADERBOARDS")), Bytes{0x00});
    // The tail starts like a submission and goes on for 100,000 bytes. The reply must stay the
    // one-byte empty table, and the second marker must not be acted on.
    Bytes with_tail = bytes_of("GIVE ME LEADERBOARDSBEGIN THE MINING LOG>ABC<");
    with_tail.resize(with_tail.size() + 100'000, 0x55);
    EXPECT_EQ(exchange(with_tail), Bytes{0x00});
    EXPECT_FALSE(directory.exists(kTableFileName));
}

TEST_F(ServerTest, RunInProgressIsRefused) {
    testing::PlayedRun run = testing::play_run(8, 5);
    ASSERT_FALSE(run.dungeon.player_dead());
    ASSERT_FALSE(run.dungeon.treasure_found());
    EXPECT_EQ(submit(">ABC<", run.bytes), "No early exits!");
    EXPECT_FALSE(directory.exists(kTableFileName));
}

// A death has no round count: it is nullopt in the entry and the word DEAD in the file's third
// field.
TEST_F(ServerTest, DeadRunIsStoredWithoutRounds) {
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    EXPECT_EQ(submit(">Z9Q<", run->bytes), "OK.");
    const LeaderboardEntry expected{name_from_ascii("Z9Q"), run->dungeon.player_treasure(), std::nullopt,
                                    run->bytes.size()};
    EXPECT_EQ(table(), std::vector<LeaderboardEntry>{expected});
    EXPECT_EQ(csv(), "Z9Q," + std::to_string(expected.treasure) + ",DEAD," + std::to_string(expected.size) + "\n");
}

// The counterpart of the death case: a run that ended with the treasure keeps its rounds, as a
// number in both the entry and the file.
TEST_F(ServerTest, RunThatTookTheHoardIsStoredWithItsRounds) {
    auto run = testing::find_ended_run(1, true);
    ASSERT_TRUE(run) << "the bot found no seed whose run reaches the great treasure";
    EXPECT_EQ(submit(">ABC<", run->bytes), "OK.");
    const LeaderboardEntry expected{name_from_ascii("ABC"), run->dungeon.player_treasure(), run->dungeon.round,
                                    run->bytes.size()};
    EXPECT_EQ(table(), std::vector<LeaderboardEntry>{expected});
    EXPECT_EQ(csv(), "ABC," + std::to_string(expected.treasure) + "," + std::to_string(run->dungeon.round) + "," +
                         std::to_string(expected.size) + "\n");
}

TEST_F(ServerTest, MovesAfterDeathAreRefusedButALevelUpIsNot) {
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    for (const world::PlayerAction extra : {world::PlayerAction::up(), world::PlayerAction::right()}) {
        // A fresh copy for each action, so that each submission has exactly one move after the
        // death.
        world::Dungeon more = run->dungeon;
        more.perform(extra);
        EXPECT_EQ(submit(">ABC<", world::to_save_bytes(more)), "No moves after death!");
    }
    EXPECT_FALSE(directory.exists(kTableFileName));

    world::Dungeon level_up = run->dungeon;
    level_up.perform(world::PlayerAction::level_up(world::Stat::Arm));
    const Bytes bytes = world::to_save_bytes(level_up);
    EXPECT_EQ(submit(">ABC<", bytes), "OK.");
    // The row describes the record as submitted, so treasure and size come from the copy with the
    // added level-up and not from the original run.
    EXPECT_EQ(table().back(),
              (LeaderboardEntry{name_from_ascii("ABC"), level_up.player_treasure(), std::nullopt, bytes.size()}));
}

TEST_F(ServerTest, SameRunAgainIsStoredOnceAndUnderAnotherNameRefused) {
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    // A row with no run behind it. It must survive the restart and the append unchanged, and it
    // accounts for one of the two entries counted below.
    directory.write(kTableFileName, "OLD,1,2,3\n");
    restart();  // the table is read when the server starts
    EXPECT_EQ(submit(">AAA<", run->bytes), "OK.");
    // A retry of the same player (whose first answer was lost): "OK." again, no second row.
    EXPECT_EQ(submit(">AAA<", run->bytes), "OK.");
    // The same run under another name is somebody else's.
    EXPECT_EQ(submit(">BBB<", run->bytes), "Not your run!");
    const auto entries = table();
    ASSERT_EQ(entries.size(), 2u);
    const std::string line = "AAA," + std::to_string(run->dungeon.player_treasure()) + ",DEAD," +
                             std::to_string(run->bytes.size()) + "\n";
    EXPECT_EQ(csv(), "OLD,1,2,3\n" + line);
}

TEST_F(ServerTest, FailedStoreAnswersServerErrorAndAddsNothing) {
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    // A directory in the file's place makes the append fail. It is created after SetUp has started
    // the server, so only the write is affected and not the start.
    std::filesystem::create_directory(directory.path() / kTableFileName);
    EXPECT_EQ(submit(">ABC<", run->bytes), "Server error.");
    // The row must not show up in the served table when it could not be written, or the table
    // would differ from the file after a restart.
    EXPECT_TRUE(table().empty());
}

TEST_F(ServerTest, RestartServesTheSameTableIncludingHandWrittenLines) {
    // Each line tests one leniency of the reader: a CRLF ending, surplus fields, a name cut to its
    // first three characters (LONGNAME becomes LON) with an empty rounds field, and a last line
    // without a newline, which the next append must not run into.
    directory.write(kTableFileName, "ABC,150,4321,812\r\nZ9Q,0,DEAD,40,extra,fields\r\nLONGNAME,-5,,7\nQQQ,9,10,11");
    restart();  // the table is read when the server starts
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    EXPECT_EQ(submit(">NEW<", run->bytes), "OK.");
    const std::vector<LeaderboardEntry> expected = {
        {name_from_ascii("ABC"), 150, 4321, 812},
        {name_from_ascii("Z9Q"), 0, std::nullopt, 40},
        {name_from_ascii("LON"), -5, std::nullopt, 7},
        {name_from_ascii("QQQ"), 9, 10, 11},
        {name_from_ascii("NEW"), run->dungeon.player_treasure(), std::nullopt, run->bytes.size()},
    };
    const Bytes before = exchange(bytes_of("GIVE ME LEADERBOARDS"));
    EXPECT_EQ(before, encode_table(expected));
    // The second start reads a file that now also holds the appended NEW row; the same bytes must
    // come out, so appending and reading agree.
    restart();
    EXPECT_EQ(exchange(bytes_of("GIVE ME LEADERBOARDS")), before);
}

TEST(ServerTimeout, ClientFallingSilentIsAnsweredAfterTheTimeout) {
    TestDirectory directory;
    // The last value is the I/O timeout, 200 ms, so that a silent client is given up on quickly.
    auto server = Server::start({"127.0.0.1", 0, directory.path(), std::chrono::milliseconds(200)});
    ASSERT_TRUE(server) << server.error();
    struct Case {
        std::string_view sent;  // then nothing, without closing
        std::string reply;
    };
    // The reply depends on how far the request got before the silence. The third case stops inside
    // the run: the server can't tell that the run is complete, so it answers "Connection issue."
    // instead of trying to decode the part it has.
    const Case cases[] = {
        {"GIVE ME", "Magic string missing."},
        {"BEGIN THE MINING LOG>AB", "Name missing."},
        {"BEGIN THE MINING LOG>ABC<\x1A\x0D", "Connection issue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        auto socket = net::connect("127.0.0.1", server.value()->port(), std::chrono::seconds(5));
        ASSERT_TRUE(socket) << socket.error();
        // Far longer than the server's 200 ms, so the server is the side that gives up first and
        // its reply is still read.
        ASSERT_TRUE(socket->set_timeout(std::chrono::seconds(10)));
        ASSERT_TRUE(socket->send_all(c.sent));
        auto reply = socket->receive_to_end(64);
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(text_of(reply.value()), c.reply);
    }
    EXPECT_FALSE(directory.exists(kTableFileName));
}

TEST_F(ServerTest, ConcurrentSubmissionsAndTableReadsLoseNothing) {
    // Four runs under 96 names: this is about storing concurrent submissions,
    // so the copies among them are let through.
    refuse_copies = false;
    // The server from SetUp still refuses copies; only the new one takes over the changed setting.
    restart();
    std::vector<testing::PlayedRun> runs;
    // Tries seeds in turn until four runs have ended in death; runs that ended otherwise are
    // skipped, because the expected rows below have no rounds.
    for (std::uint64_t seed = 1; runs.size() < 4; ++seed) {
        testing::PlayedRun run = testing::play_run(seed, 5000);
        if (run.dungeon.player_dead()) runs.push_back(std::move(run));
    }
    constexpr int kThreads = 8;
    constexpr int kSubmissionsPerThread = 12;
    // Sized before the threads start. Each thread then appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<std::string>> replies(kThreads);
    std::vector<std::vector<Bytes>> tables(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSubmissionsPerThread; ++i) {
                // For t = 3 and i = 2 this is ">T3C<", sent with run (3 + 2) % 4 = 1. The final 0
                // ends the string for the conversion to string_view. Names stay unique and valid
                // while there are at most 10 threads and 26 submissions per thread.
                const char frame[] = {'>', 'T', char('0' + t), char('A' + i), '<', 0};
                replies[t].push_back(submit(frame, runs[(t + i) % runs.size()].bytes));
                tables[t].push_back(exchange(bytes_of("GIVE ME LEADERBOARDS")));
            }
        });
    }
    for (auto& thread : threads) thread.join();

    std::map<std::string, LeaderboardEntry> expected;  // by name: every name is submitted once
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kSubmissionsPerThread; ++i) {
            EXPECT_EQ(replies[t][i], "OK.");
            const auto& run = runs[(t + i) % runs.size()];
            const std::string name = {'T', char('0' + t), char('A' + i)};
            expected[name] = {{char32_t(name[0]), char32_t(name[1]), char32_t(name[2])},
                              run.dungeon.player_treasure(), std::nullopt, run.bytes.size()};
        }
    }
    const auto final_table = table();
    ASSERT_EQ(final_table.size(), expected.size());
    // The order of rows depends on how the threads interleaved, so entries are looked up by name.
    // An unknown name makes at() throw, which also fails the test.
    for (const auto& entry : final_table) EXPECT_EQ(expected.at(name_to_utf8(entry.name)), entry);

    // Every table read decodes and is a prefix of the final table (the store only appends).
    for (const auto& reads : tables) {
        for (const auto& bytes : reads) {
            auto decoded = decode_table(bytes);
            ASSERT_TRUE(decoded) << decoded.error();
            // Has to be an ASSERT: std::equal below is given no end for the final table and would
            // read past it if a snapshot were longer.
            ASSERT_LE(decoded->size(), final_table.size());
            EXPECT_TRUE(std::equal(decoded->begin(), decoded->end(), final_table.begin()));
        }
    }
    // The file holds one whole line per entry, in table order.
    std::string lines;
    // Rebuilding the file from the served table catches torn or interleaved lines as well as a
    // file order that differs from the table's.
    for (const auto& entry : final_table) lines += csv_line(entry);
    EXPECT_EQ(csv(), lines);
}

}  // namespace server_test
}  // namespace tolvane::leaderboard

namespace tolvane::leaderboard {
namespace server_test {

using testing::TestDirectory;

Bytes bytes_of_text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The server has to go on reading after it knows the run is too big. Closing a TCP connection with
// unread data can send a reset, and the client could then lose the reply or fail while still
// sending its 10 MB.
TEST(ServerLimits, RecordFarOverTheLimitGetsItsReplyNotAReset) {
    TestDirectory directory;
    auto server = Server::start({"127.0.0.1", 0, directory.path()});
    ASSERT_TRUE(server) << server.error();
    Bytes request = bytes_of_text("BEGIN THE MINING LOG>ABC<");
    request.resize(request.size() + 10'000'000, 0x01);
    auto socket = net::connect("127.0.0.1", server.value()->port(), std::chrono::seconds(5));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(socket->set_timeout(std::chrono::seconds(10)));
    ASSERT_TRUE(socket->send_all(request));
    ASSERT_TRUE(socket->shutdown_write());
    auto reply = socket->receive_to_end(64);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(std::string(reply->begin(), reply->end()), "No spam!");
}

// A client that sends a byte every 200 ms for up to five seconds and never closes.
class Trickler {
public:
    // Sends the first part at once and leaves the trickle to a thread, so the caller can read at
    // the same time. If the connection fails, no thread is started, which the destructor allows
    // for.
    Trickler(std::uint16_t port, std::string_view first) {
        auto socket = net::connect("127.0.0.1", port, std::chrono::seconds(5));
        if (!socket) return;
        socket_ = std::move(socket).value();
        (void)socket_.set_timeout(std::chrono::seconds(5));
        (void)socket_.send_all(first);
        thread_ = std::thread([this] {
            // 25 rounds of 200 ms make the five seconds. Send errors are ignored, since the server
            // is expected to close the connection midway.
            for (int i = 0; i < 25 && !done_.load(); ++i) {
                (void)socket_.send_all(std::string_view("x"));
                // The 200 ms pause is cut into 20 sleeps of 10 ms so that the destructor doesn't
                // have to wait out a whole pause.
                for (int wait = 0; wait < 20 && !done_.load(); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // The thread uses the socket and the flag, so it must be joined before the members go;
    // destroying a std::thread that is still joinable would also end the program.
    ~Trickler() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // What the server sent before closing, and how long that took.
    std::pair<std::string, std::chrono::milliseconds> read_to_end() {
        const auto start = std::chrono::steady_clock::now();
        std::string text;
        std::uint8_t chunk[256];
        for (;;) {
            auto n = socket_.receive(chunk);
            // An error ends the reading just as a close does, and the text received so far is
            // kept. A reset caused by the trickled bytes therefore doesn't hide a reply that has
            // already arrived.
            if (!n || n.value() == 0) break;
            text.append(chunk, chunk + n.value());
        }
        return {text, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
    }

private:
    net::Socket socket_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

TEST(ServerLimits, TrickledBytesHoldAConnectionNoLongerThanItsDeadline) {
    TestDirectory directory;
    ServerConfig config{"127.0.0.1", 0, directory.path()};
    // Bytes arrive every 200 ms, so a limit on silence alone would keep being renewed. The
    // deadline caps the whole request: at about 0, 200 and 400 ms only three trickled bytes get in
    // before 500 ms.
    config.deadline = std::chrono::milliseconds(500);
    config.drain_timeout = std::chrono::milliseconds(300);
    auto server = Server::start(config);
    ASSERT_TRUE(server) << server.error();
    struct Case {
        std::string_view first;  // then a byte every 200 ms: never silent for long
        std::string reply;
    };
    const Case cases[] = {
        {"", "Magic string missing."},  // one byte at a time, the marker never completes in time
        {"BEGIN THE MINING LOG", "Name missing."},  // the frame's fifth byte would come at 800 ms
        {"BEGIN THE MINING LOG>ABC<", "Connection issue."},
        // Replied at once; the drain after the reply ends on time however the bytes come.
        {"GIVE ME LEADERBOARDS", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        Trickler client(server.value()->port(), c.first);
        const auto [text, took] = client.read_to_end();
        EXPECT_EQ(text, c.reply);
        // The 500 ms deadline and the 300 ms drain leave ample slack for a slow machine below this
        // bound, which is still clearly shorter than the trickle.
        EXPECT_LT(took, std::chrono::milliseconds(3'000));  // the trickle alone would last 5 s
    }
}

}  // namespace server_test
}  // namespace tolvane::leaderboard

namespace tolvane::leaderboard {
namespace server_test {

// The CSV store behind a disk that takes 100 ms per write, and that may fail
// every write; it records the size of every batch it was given.
class SlowDiskStore final : public Store {
public:
    // With failing set, each append waits and is counted but never reaches the inner store, so
    // neither the file nor the table gains a row.
    SlowDiskStore(std::unique_ptr<TableStore> inner, bool failing) : inner_(std::move(inner)), failing_(failing) {}
    TableSnapshot table() const override { return inner_->table(); }
    Status append(std::span<const AcceptedRun> batch) override {
        {
            // The first write is held until every client has sent its run, and
            // a moment more for their replays: the runs then wait behind that
            // write however slowly a busy machine lets the clients in.
            std::unique_lock lock(mutex_);
            if (batches_.empty()) {
                // Waiting releases the mutex, so the clients can count themselves off meanwhile.
                // The 20-second cap keeps a client that never reports from hanging the test.
                sent_.wait_for(lock, std::chrono::seconds(20), [&] { return senders_ == 0; });
                // Unlocked before the long sleep so that the other methods aren't blocked for that
                // second.
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        {
            std::lock_guard lock(mutex_);
            // Noted before the outcome is decided, so failed batches are counted as well.
            batches_.push_back(batch.size());
        }
        if (failing_) return Error{"injected write failure"};
        return inner_->append(batch);
    }
    std::optional<Bytes> kept_run(const LeaderboardEntry&, std::uint64_t) const override { return std::nullopt; }
    std::optional<Bytes> kept_run_by_id(std::uint64_t) const override { return std::nullopt; }
    Result<bool> remove(std::uint64_t) override { return false; }
    void set_copy_check(bool on) override { inner_->set_copy_check(on); }
    std::vector<std::size_t> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    // Must be called before the clients start. With the count still at zero, the first write would
    // not wait for them.
    void expect_senders(int count) {
        std::lock_guard lock(mutex_);
        senders_ = count;
    }
    // The count changes under the mutex, so the waiting write can't miss it; the notification
    // follows after the unlock, so the woken thread needn't wait for the lock.
    void one_has_sent() {
        {
            std::lock_guard lock(mutex_);
            --senders_;
        }
        sent_.notify_all();
    }

private:
    std::unique_ptr<TableStore> inner_;
    bool failing_;
    // Guards senders_ and batches_, which client threads, the appending thread and the test all
    // touch. It is mutable because batches() is const and still has to lock.
    mutable std::mutex mutex_;
    std::condition_variable sent_;
    int senders_ = 0;
    std::vector<std::size_t> batches_;
};

TEST(GroupCommit, WaitingRunsShareOneWriteAndShareItsOutcome) {
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing disk" : "working disk");
        // New for each pass, so the failing disk starts without the 16 rows of the working one.
        TestDirectory directory;
        auto inner = TableStore::open(directory.path() / kTableFileName);
        ASSERT_TRUE(inner);
        auto store = std::make_unique<SlowDiskStore>(std::move(inner).value(), failing);
        // Ownership goes to the server below; this pointer keeps access to the test hooks and is
        // valid only while the server holds the store.
        SlowDiskStore* disk = store.get();
        // One run under 16 names: the copies are let through, this is about the writes.
        ServerConfig config{"127.0.0.1", 0, directory.path()};
        config.refuse_copies = false;
        auto server = Server::start(config, std::move(store));
        ASSERT_TRUE(server) << server.error();

        constexpr int kClients = 16;
        disk->expect_senders(kClients);
        std::vector<std::string> replies(kClients);
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&, i] {
                Bytes request = bytes_of_text("BEGIN THE MINING LOG>G");
                // The clients submit as GAA, GBA and so on up to GPA: 16 different names for the
                // same run.
                request.push_back(static_cast<std::uint8_t>('A' + i));
                request.push_back('A');
                request.push_back('<');
                request.insert(request.end(), run->bytes.begin(), run->bytes.end());
                auto socket = net::connect("127.0.0.1", server.value()->port(), std::chrono::seconds(5));
                if (!socket) {
                    // A client that could not connect still counts itself off, or the first write
                    // would sit out its full 20 seconds.
                    disk->one_has_sent();
                    return;
                }
                (void)socket->set_timeout(std::chrono::seconds(20));
                (void)socket->send_all(request);
                (void)socket->shutdown_write();
                // Must come before the read: replies wait for the write, and the first write waits
                // for this call.
                disk->one_has_sent();
                auto reply = socket->receive_to_end(64);
                if (reply) replies[i] = std::string(reply->begin(), reply->end());
            });
        }
        for (auto& client : clients) client.join();

        for (const auto& reply : replies) EXPECT_EQ(reply, failing ? "Server error." : "OK.");
        const auto batches = disk->batches();
        std::size_t total = 0;
        for (const std::size_t size : batches) total += size;
        // Each run was handed to the store exactly once, even when the write failed. A first batch
        // of 1 and a second of 15, say, add up to 16 in two writes, which also meets the check
        // below.
        EXPECT_EQ(total, static_cast<std::size_t>(kClients));
        EXPECT_LT(batches.size(), static_cast<std::size_t>(kClients)) << "no run shared a write";
        const std::string csv = directory.read(kTableFileName);
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), failing ? 0 : kClients);
        // The served table must agree with the file: a failed batch leaves no rows in either, and
        // a successful one leaves all of its rows in both.
        EXPECT_EQ(decode_table(disk->table()->bytes())->size(), failing ? 0u : static_cast<std::size_t>(kClients));
    }
}

}  // namespace server_test
}  // namespace tolvane::leaderboard
