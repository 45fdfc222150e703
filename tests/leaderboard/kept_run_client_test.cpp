// The kept-run request: its bytes, the server's parsing of them, and the
// client's exchange against a stand-in server on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_server.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/protocol.hpp"

namespace kept_run_client_test {

using namespace tolvane::leaderboard;

using Bytes = std::vector<std::uint8_t>;

// Each number is above 250, so each takes the three-byte form in the encoding checked below.
LeaderboardEntry abc() {
    LeaderboardEntry entry;
    entry.name = name_from_ascii("ABC");
    entry.treasure = 150;
    entry.rounds = 4321;
    entry.size = 812;
    return entry;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Compares against bytes written out by hand, so that the writer and the parser cannot agree on
// the same mistake.
TEST(KeptRunRequest, IsTheMarkerThenTheRowsTableEncoding) {
    EXPECT_EQ(kKeptRunMarker.size(), kMarkerLength);
    // The first row of the two-entry table example, worked out by hand.
    Bytes expected = bytes_of("GIVE ME THE MINE LOG");
    // After the three name letters comes the treasure 150, stored doubled as 300 (0x012C, low byte
    // first); then 1 for rounds being present, 4321 (0x10E1) and the size 812 (0x032C).
    expected.insert(expected.end(), {0x41, 0x42, 0x43, 0xFB, 0x2C, 0x01, 0x01, 0xFB, 0xE1, 0x10, 0xFB, 0x2C, 0x03});
    EXPECT_EQ(kept_run_request(abc()), expected);

    // The parser takes the body alone, so the 20 bytes of the marker are skipped.
    const Bytes body(expected.begin() + 20, expected.end());
    auto parsed = parse_kept_run_request(body);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed.value().entry, abc());
    EXPECT_EQ(parsed.value().occurrence, 0u);

    // A dead player's row, with the longest encodings of every field.
    LeaderboardEntry longest;
    // Each of these characters takes four bytes in UTF-8, so the name alone is 12 bytes long.
    longest.name = {U'\U0010FFFF', U'\U0010FFFF', U'\U0010FFFF'};
    longest.treasure = INT32_MIN;
    longest.rounds = UINT64_MAX;
    longest.size = UINT64_MAX;
    const Bytes request = kept_run_request(longest);
    // Equality, not at most: a limit set too high fails here just as one set too low does.
    EXPECT_EQ(request.size(), kMarkerLength + kMaxEntryBytes);
    EXPECT_EQ(parse_kept_run_request(std::span(request).subspan(kMarkerLength)).value().entry, longest);
    const Bytes longest_request = kept_run_request(longest, UINT64_MAX);
    EXPECT_EQ(longest_request.size(), kMarkerLength + kMaxKeptRunRequestBytes);
}

TEST(KeptRunRequest, TheOccurrenceFollowsTheEntryAsACompactIntegerAndIsLeftOutForTheFirstRow) {
    const Bytes plain = kept_run_request(abc());
    struct Case {
        std::uint64_t occurrence;
        Bytes tail;  // worked out by hand: one byte below 251, else 0xFB and two little-endian bytes
    };
    // 250 is the last value that fits one byte. 300 is 0x012C, sent as 0xFB, 0x2C, 0x01. For 0 the
    // request must equal the plain one byte for byte.
    const Case cases[] = {{0, {}}, {1, {0x01}}, {250, {0xFA}}, {300, {0xFB, 0x2C, 0x01}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.occurrence);
        Bytes expected = plain;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        const Bytes request = kept_run_request(abc(), c.occurrence);
        EXPECT_EQ(request, expected);
        auto parsed = parse_kept_run_request(std::span(request).subspan(kMarkerLength));
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed.value().entry, abc());
        EXPECT_EQ(parsed.value().occurrence, c.occurrence);
    }
    // An older client's request names no occurrence: the first row. A client
    // may also name 0 itself.
    Bytes explicit_zero(plain.begin() + kMarkerLength, plain.end());
    explicit_zero.push_back(0x00);
    EXPECT_EQ(parse_kept_run_request(explicit_zero).value().occurrence, 0u);
}

TEST(KeptRunRequest, TheOccurrenceOfARowCountsTheEqualRowsBeforeIt) {
    LeaderboardEntry other = abc();
    // One differing field is enough to make it another row, so it must not be counted among the
    // equal ones: row 3 has two equal rows before it, row 4 has one.
    other.size += 1;
    const std::vector<LeaderboardEntry> table = {abc(), other, abc(), abc(), other};
    const std::uint64_t expected[] = {0, 0, 1, 2, 1};
    for (std::size_t row = 0; row < table.size(); ++row) EXPECT_EQ(occurrence_in_table(table, row), expected[row]);
}

// Each body is the valid one with a single defect, apart from the empty one and the one with a bad
// name.
TEST(KeptRunRequest, BodiesThatAreNotExactlyOneEntryFail) {
    const Bytes request = kept_run_request(abc());
    const Bytes good(request.begin() + 20, request.end());
    Bytes trailing = good;
    // Two bytes are needed, since a single zero would be read as a valid occurrence of 0.
    trailing.push_back(0x00);
    trailing.push_back(0x00);
    Bytes cut_occurrence = good;
    // 0xFB announces two more bytes, and only one follows.
    cut_occurrence.push_back(0xFB);
    cut_occurrence.push_back(0x2C);
    Bytes bad_rounds_marker = good;
    bad_rounds_marker[6] = 0x02;  // after the name (3 bytes) and the treasure (3 bytes)
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"empty", {}},
        {"cut short", Bytes(good.begin(), good.end() - 1)},
        {"a byte after the occurrence", trailing},
        {"an occurrence cut short", cut_occurrence},
        {"rounds marker 2", bad_rounds_marker},
        {"invalid UTF-8 in the name", {0xFF, 0x41, 0x42, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_kept_run_request(c.body)) << c.what;
}

// Having no kept run is a successful fetch with an empty optional, not an error; an older server's
// refusal text counts as that too.
TEST(KeptRunFetch, ReplyDecidesBetweenRecordAndNoKeptRun) {
    // Holds a zero, 0xFF and line-end bytes, so a client that treated the reply as text would
    // alter it.
    const Bytes record = {0x1A, 0x0D, 0x0A, 0x00, 0xFF, 0x10};
    const struct {
        const char* what;
        Bytes reply;
        std::optional<Bytes> expected;
    } cases[] = {
        {"a record", record, record},
        {"nothing", {}, std::nullopt},
        {"an older server", bytes_of("Wrong magic string."), std::nullopt},
    };
    for (const auto& c : cases) {
        // A new server for each case, so exactly one request is recorded in each.
        tolvane::testing::FakeServer server(c.reply);
        auto fetched = fetch_kept_run({"127.0.0.1", server.port()}, abc());
        ASSERT_TRUE(fetched) << c.what << ": " << fetched.error();
        EXPECT_EQ(fetched.value(), c.expected) << c.what;
        // The server saw the whole request and then the half-close.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], kept_run_request(abc())) << c.what;
    }
}

TEST(KeptRunFetch, ReplyLongerThanAnyRecordIsRefused) {
    // One byte over the limit must be an error; it must neither be cut to fit nor pass for a
    // missing run.
    tolvane::testing::FakeServer server(Bytes(kMaxKeptRunReplyBytes + 1, 0x01));
    auto fetched = fetch_kept_run({"127.0.0.1", server.port()}, abc());
    EXPECT_FALSE(fetched);
}

TEST(KeptRunFetch, UnreachableServerIsAnError) {
    std::uint16_t port = 0;
    {
        // Port 0 lets the system pick a free port. Its number is kept outside the block, while the
        // listener is closed at the block's end.
        auto listener = tolvane::net::Listener::bind("127.0.0.1", 0, 1);
        ASSERT_TRUE(listener);
        port = listener->port();
    }  // closed: nothing listens there now
    EXPECT_FALSE(fetch_kept_run({"127.0.0.1", port}, abc()));
}

TEST(KeptRunFetch, TricklingServerIsCutOffAtTheDeadline) {
    auto listener = tolvane::net::Listener::bind("127.0.0.1", 0, 1);
    ASSERT_TRUE(listener);
    // Written by the test and read by the sending thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        auto socket = listener->accept();
        if (!socket) return;
        const std::uint8_t one = 0x01;
        // One byte every 50 ms: never silent long enough for the silence time-out.
        while (!done && socket->send_all(std::span(&one, 1))) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    KeptRunTimeouts timeouts;
    // Far longer than the 50 ms between bytes and than the 5 s allowed below, so a fetch that ends
    // in time was ended by the 400 ms deadline.
    timeouts.silence = std::chrono::seconds(10);
    timeouts.deadline = std::chrono::milliseconds(400);
    const auto started = std::chrono::steady_clock::now();
    auto fetched = fetch_kept_run({"127.0.0.1", listener->port()}, abc(), timeouts);
    const auto took = std::chrono::steady_clock::now() - started;
    // Set before the join, which waits for the sending loop to end. The checks come after the
    // join, because destroying a thread that was not joined ends the whole program.
    done = true;
    trickler.join();
    EXPECT_FALSE(fetched);
    // Ended by the deadline, not by the 10 s silence time-out.
    EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace kept_run_client_test
