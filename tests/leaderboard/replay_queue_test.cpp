/*
 * Runs scripted pushes and pops against a ReplayQueue and checks what it takes, which job it hands
 * out next and how many bytes it says it holds. Cases are rows of data: one loop builds a fresh
 * queue from each row's limits, plays its steps and keeps its own byte count to compare with after
 * each step. A second test covers clear(), which has no step kind of its own. Jobs are plain ints,
 * so the one that comes out shows which push it came from.
 */
#include "leaderboard/replay_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane::leaderboard {
namespace replay_queue_test {

// One step of a case: push a job (its number is the step's index) and expect
// it to be taken or refused, or pop and expect the job of that step (-1: none).
struct Step {
    enum Kind { Push, Pop } kind;
    std::string source;
    std::size_t bytes = 0;
    int expect = 0;  // Push: 1 taken, 0 refused; Pop: the step index of the job, or -1
};
// `taken` lands in `expect` as 1 or 0.
Step push(std::string source, std::size_t bytes, bool taken) { return {Step::Push, std::move(source), bytes, taken}; }
Step pop(int job) { return {Step::Pop, {}, 0, job}; }

// Far above any count or byte sum used here, so a limit set to it never refuses and each case
// tests only the limits it lowers.
constexpr std::size_t kMany = 1'000'000;

struct Case {
    const char* name;
    // In order: jobs in total, bytes in total, jobs per source, bytes per source. A limit may be
    // met exactly: with 100 bytes per source, 60 + 50 is refused but 60 + 40 is taken.
    ReplayQueueLimits limits;
    std::vector<Step> steps;
};

TEST(ReplayQueue, BoundsAndTurns) {
    // Refused pushes use up a step number too: in the flooding case step 2 is refused, so b's
    // first job is 3. Each row must pop all it pushed, since the queue has to end empty.
    const std::vector<Case> cases = {
        {"one source is served first come, first served",
         {kMany, kMany, kMany, kMany},
         {push("a", 1, true), push("a", 1, true), push("a", 1, true), pop(0), pop(1), pop(2), pop(-1)}},
        {"sources take turns, each in its own order",
         {kMany, kMany, kMany, kMany},
         {push("a", 1, true), push("a", 1, true), push("a", 1, true), push("b", 1, true), push("b", 1, true),
          push("c", 1, true), pop(0), pop(3), pop(5), pop(1), pop(4), pop(2), pop(-1)}},
        {"a flooding source is refused past its count while another still gets in",
         {kMany, kMany, 2, kMany},
         {push("a", 1, true), push("a", 1, true), push("a", 1, false), push("b", 1, true), push("b", 1, true),
          push("b", 1, false), pop(0), pop(3), pop(1), pop(4), pop(-1)}},
        {"a source's bytes are bounded; a smaller job that fits is still taken",
         {kMany, kMany, kMany, 100},
         {push("a", 60, true), push("a", 50, false), push("a", 40, true), push("b", 100, true), push("b", 1, false),
          pop(0), pop(3), pop(2), pop(-1)}},
        {"the total count is bounded across sources",
         {3, kMany, kMany, kMany},
         {push("a", 1, true), push("b", 1, true), push("c", 1, true), push("d", 1, false), pop(0), pop(1), pop(2),
          pop(-1)}},
        {"the total bytes are bounded across sources",
         {kMany, 100, kMany, kMany},
         {push("a", 50, true), push("b", 50, true), push("c", 1, false), pop(0), pop(1), pop(-1)}},
        {"a job taken off frees its room",
         {kMany, 100, 1, kMany},
         {push("a", 100, true), push("a", 1, false), push("b", 1, false), pop(0), push("a", 100, true), pop(4),
          pop(-1)}},
        {"a source that ran dry queues behind the sources already waiting",
         {kMany, kMany, kMany, kMany},
         {push("a", 1, true), push("b", 1, true), pop(0), push("a", 1, true), push("c", 1, true), pop(1), pop(3),
          pop(4), pop(-1)}},
        {"a job larger than a bound is refused even when the queue is empty",
         {kMany, 10, kMany, kMany},
         {push("a", 11, false), pop(-1), push("a", 10, true), pop(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayQueue<int> queue(c.limits);
        std::size_t queued_bytes = 0;
        std::vector<std::size_t> bytes_of(c.steps.size(), 0);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            if (step.kind == Step::Push) {
                EXPECT_EQ(queue.push(step.source, step.bytes, static_cast<int>(i)), step.expect == 1);
                if (step.expect == 1) {
                    queued_bytes += step.bytes;
                    bytes_of[i] = step.bytes;
                }
            } else {
                const auto job = queue.pop();
                if (step.expect < 0) {
                    EXPECT_FALSE(job.has_value());
                } else {
                    // Must stop the test here: the lines below dereference the job.
                    ASSERT_TRUE(job.has_value());
                    EXPECT_EQ(*job, step.expect);
                    // Subtracts the size of the job that really came out, so one wrong turn
                    // doesn't also throw off the later byte checks.
                    queued_bytes -= bytes_of[static_cast<std::size_t>(*job)];
                }
            }
            // Also checked after a refused push or an empty pop, neither of which may change the
            // count.
            EXPECT_EQ(queue.bytes(), queued_bytes);
        }
        EXPECT_TRUE(queue.empty());
    }
}

TEST(ReplayQueue, ClearDropsEveryJobAndItsRoom) {
    ReplayQueue<int> queue({2, kMany, 1, kMany});
    ASSERT_TRUE(queue.push("a", 5, 1));
    ASSERT_TRUE(queue.push("b", 5, 2));
    // c has nothing queued, so it is the total of 2 that refuses it.
    EXPECT_FALSE(queue.push("c", 5, 3));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.bytes(), 0u);
    EXPECT_FALSE(queue.pop().has_value());
    // a had reached its limit of one job, so this passes only if clear() also reset the counts per
    // source.
    EXPECT_TRUE(queue.push("a", 5, 4));
    EXPECT_TRUE(queue.push("c", 5, 5));
    EXPECT_EQ(queue.pop(), 4);
    EXPECT_EQ(queue.pop(), 5);
}

}  // namespace replay_queue_test
}  // namespace tolvane::leaderboard
