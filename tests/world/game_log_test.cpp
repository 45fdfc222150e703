#include "world/game_log.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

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

}  // namespace
}  // namespace tolvane
