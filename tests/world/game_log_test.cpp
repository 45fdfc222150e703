#include "world/game_log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

namespace tolvane::world {
namespace game_log_test {

struct StampCase {
    std::uint64_t time;
    const char* text;
};

// Hour, minute and second are each taken from the round number alone, so the
// minute wraps without carrying into the hour.
TEST(TimestampText, WorkedExamples) {
    const StampCase cases[] = {
        {0, " ::: 21XX-03-20 T 05:31:00 :::\n"},
        {1, " ::: 21XX-03-20 T 05:31:01 :::\n"},
        {1739, " ::: 21XX-03-20 T 05:59:59 :::\n"},
        {1740, " ::: 21XX-03-20 T 05:00:00 :::\n"},
        {3600, " ::: 21XX-03-20 T 06:31:00 :::\n"},
        {86399, " ::: 21XX-03-20 T 04:30:59 :::\n"},
        {86400, " ::: 21XX-03-21 T 05:31:00 :::\n"},
        // 80 days of rounds: the day needs three digits and is not padded.
        {80ULL * 86400, " ::: 21XX-03-100 T 05:31:00 :::\n"},
        // The largest round number still formats (day 213503982334601 + 20).
        {~0ULL, " ::: 21XX-03-213503982334621 T 12:31:15 :::\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(timestamp_text(c.time), c.text) << c.time;
}

// A mix of what the rules log (packed) and what does not fit the packing
// (custom names, numbers out of the packed ranges, negative locks, time
// running backwards or jumping far), checked against a plain list.
std::vector<LogEntry> varied_entries(std::size_t count) {
    std::mt19937 pick(11);
    std::vector<LogEntry> entries;
    std::uint64_t time = 1;
    const FighterName names[] = {FighterKind::Astronaut, FighterKind::Slime, FighterKind::Roach,
                                 FighterKind::RockMan, FighterKind::SuperiorMetalBeing, FighterKind::Dummy,
                                 FighterName::custom("Zed")};
    auto name = [&] { return names[pick() % 7]; };
    auto small = [&] { return static_cast<std::int32_t>(pick() % 40); };
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = pick() % 100;
        if (r < 60) {
            // most entries share the round of the one before
        } else if (r < 95) {
            time += 1;
        } else if (r < 97) {
            time += 300000;  // beyond the packed step
        } else if (r < 98) {
            time -= std::min<std::uint64_t>(time, 5);  // backwards
        } else {
            time = r % 2 ? UINT64_MAX - 3 : 0;
        }
        Message message;
        switch (pick() % 10) {
            case 0: message = msg::Hit{small(), 1 + small() % 6, 10 + small(), 8 + small(), name(), name()}; break;
            case 1: message = msg::Hit{-1, 7, INT32_MAX, 4096, name(), name()}; break;
            case 2: message = msg::Miss{1 + small() % 6, 10 + small(), 13 + small(), name(), name()}; break;
            case 3: message = msg::Incapacitated{name()}; break;
            case 4: message = msg::DoorUnlocked{14 + small(), 1 + small() % 6, 10 + small()}; break;
            case 5: message = msg::UnlockFailed{small() - 20, 1 + small() % 6, 65536}; break;
            case 6: message = msg::StatTrained{static_cast<Stat>(pick() % 4), name()}; break;
            case 7: message = msg::Incapacitated{FighterName::custom("Zed the Unpacked")}; break;
            case 8: message = msg::StatTrained{static_cast<Stat>(255), FighterKind::Astronaut}; break;
            default: message = msg::DoorUnlocked{-static_cast<std::int32_t>(pick() % 1000) - 1, 3, 10}; break;
        }
        entries.push_back(LogEntry{time, std::move(message)});
    }
    return entries;
}

TEST(GameLog, GivesBackExactlyWhatWasPushed) {
    const std::vector<LogEntry> expected = varied_entries(140000);  // past two chunks of 65536
    GameLog log;
    for (const LogEntry& entry : expected) log.push(entry.time, entry.message);

    ASSERT_EQ(log.size(), expected.size());
    ASSERT_EQ(log.entries.size(), expected.size());
    EXPECT_EQ(std::vector<LogEntry>(log.entries.begin(), log.entries.end()), expected);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{1024}, std::size_t{65535},
                          std::size_t{65536}, std::size_t{99999}, expected.size() - 1}) {
        EXPECT_EQ(log.entries[i], expected[i]) << i;
    }
    EXPECT_EQ(log.entries.back(), expected.back());
}

TEST(GameLog, CopiesCompareByTheirEntries) {
    const std::vector<LogEntry> entries = varied_entries(3000);
    GameLog a;
    for (const LogEntry& entry : entries) a.push(entry.time, entry.message);
    GameLog b = a;
    EXPECT_EQ(a, b);
    b.push(entries.back().time, msg::Incapacitated{FighterKind::Slime});
    EXPECT_NE(a, b);
    GameLog c;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) c.push(entries[i].time, entries[i].message);
    c.push(entries.back().time + 1, entries.back().message);  // only the last time differs
    EXPECT_NE(a, c);
    EXPECT_TRUE(GameLog{}.entries.empty());
}

// A prefix shares the full chunks of the log it is taken from; pushing onto
// either must leave the other as it was, and a prefix must be the very log
// that pushing its entries gives, so that it continues and compares alike.
TEST(GameLog, FirstEntriesEqualTheLogThatHeldOnlyThose) {
    const std::vector<LogEntry> entries = varied_entries(140000);
    GameLog whole;
    for (const LogEntry& entry : entries) whole.push(entry.time, entry.message);

    const std::size_t counts[] = {0, 1, 1023, 1024, 1025, 65535, 65536, 65537, 131072, 139999, 140000, 200000};
    for (const std::size_t count : counts) {
        SCOPED_TRACE(count);
        GameLog prefix = whole.first(count);
        GameLog pushed;
        const std::size_t kept = std::min(count, entries.size());
        for (std::size_t i = 0; i < kept; ++i) pushed.push(entries[i].time, entries[i].message);
        EXPECT_EQ(prefix, pushed);
        ASSERT_EQ(prefix.size(), kept);
        if (kept > 0) {
            EXPECT_EQ(prefix.entries.back(), entries[kept - 1]);
        }

        // Both go on alike, past the end of the chunk they share.
        for (std::size_t i = 0; i < 70000; ++i) {
            const LogEntry& entry = entries[i % 5000];
            prefix.push(entry.time, entry.message);
            pushed.push(entry.time, entry.message);
        }
        EXPECT_EQ(prefix, pushed);
    }
    // Nothing pushed onto a prefix reached the log it came from.
    EXPECT_EQ(std::vector<LogEntry>(whole.entries.begin(), whole.entries.end()), entries);
}

TEST(GameLog, CountingOnlyKeepsNothing) {
    GameLog log;
    log.keep_entries = false;
    for (int i = 0; i < 10; ++i) log.push(1, msg::Incapacitated{FighterKind::Roach});
    EXPECT_EQ(log.size(), 10u);
    EXPECT_TRUE(log.entries.empty());
}

}  // namespace game_log_test
}  // namespace tolvane::world
