/*
 * Checks that a job hands over its result once, tells its work when the result is no longer
 * wanted, and still finishes when no thread can be started. Where order matters, the work waits on
 * a promise used as a gate, so the test decides what has happened before the work goes on.
 */
#include "base/background_job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace tolvane {
namespace background_job_test {

using namespace std::chrono_literals;

TEST(BackgroundJob, ItsResultIsThereOnlyOnceTheWorkHasFinished) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto job = BackgroundJob<std::string>::start([opened] {
        opened.wait();
        return std::string("done");
    });
    EXPECT_FALSE(job.start_error());
    EXPECT_TRUE(job.active());
    EXPECT_EQ(job.poll(), std::nullopt);  // held at the gate
    EXPECT_TRUE(job.active());
    // The gate must open before wait(), which would otherwise block for ever on work that is
    // itself waiting.
    gate.set_value();
    EXPECT_EQ(job.wait(), "done");
    EXPECT_FALSE(job.active());
    EXPECT_EQ(job.poll(), std::nullopt);  // taken once only
}

TEST(BackgroundJob, PollTakesTheResultOnceItIsThere) {
    auto job = BackgroundJob<int>::start([] { return 42; });
    std::optional<int> result;
    // Gives up after 5000 sleeps of 1 ms, at least five seconds, so a lost result fails the test
    // rather than hanging it.
    for (int i = 0; i < 5000 && !result; ++i) {
        result = job.poll();
        if (!result) std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(job.active());
}

TEST(BackgroundJob, TheWorkRunsOnAnotherThreadAndHearsWhenItIsAbandoned) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Shared with the work, which outlives the job object and so holds its own share of the
    // promise.
    auto seen = std::make_shared<std::promise<std::pair<bool, std::thread::id>>>();
    auto heard = seen->get_future();
    {
        auto job = BackgroundJob<int>::start([opened, seen](const std::atomic<bool>& abandoned) {
            opened.wait();
            seen->set_value({abandoned.load(), std::this_thread::get_id()});
            return 1;
        });
        EXPECT_TRUE(job.active());
    }  // dropped while the work waits at the gate
    // Opened only after the job is gone, so the flag is already set when the work reads it. A
    // destructor that waited for the work would hang before this line.
    gate.set_value();
    ASSERT_EQ(heard.wait_for(60s), std::future_status::ready);
    const auto [abandoned, thread] = heard.get();
    EXPECT_TRUE(abandoned);
    EXPECT_NE(thread, std::this_thread::get_id());

    // A job whose result is wanted is not told otherwise.
    auto kept = BackgroundJob<bool>::start([](const std::atomic<bool>& abandoned) { return abandoned.load(); });
    EXPECT_FALSE(kept.wait());
}

TEST(BackgroundJob, WithoutAThreadTheWorkRunsHereAndTheJobSaysWhy) {
    const auto no_thread = [](std::function<void()>) -> Status { return Error{"cannot start a thread: no room"}; };
    std::thread::id ran_on;
    // When the starter refuses, start() runs the work itself before returning, so ran_on is
    // already set at the first check.
    auto job = BackgroundJob<int>::start(
        [&ran_on] {
            ran_on = std::this_thread::get_id();
            return 7;
        },
        no_thread);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    ASSERT_TRUE(job.start_error());
    EXPECT_EQ(*job.start_error(), "cannot start a thread: no room");
    EXPECT_EQ(job.poll(), 7);  // finished as soon as started
}

TEST(BackgroundJob, MovingAJobCarriesItsResultAndAnAssignedOneAbandonsTheOld) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto seen = std::make_shared<std::promise<bool>>();
    auto heard = seen->get_future();
    auto first = BackgroundJob<int>::start([opened, seen](const std::atomic<bool>& abandoned) {
        opened.wait();
        seen->set_value(abandoned.load());
        return 1;
    });
    auto second = BackgroundJob<int>::start([] { return 2; });
    BackgroundJob<int> moved(std::move(second));
    EXPECT_FALSE(second.active());  // NOLINT: the moved-from job is empty by design
    // The result 2 has gone from second to moved and now to first. The assignment drops first's
    // old work while it is held at the gate, so that work must read true once the gate opens.
    first = std::move(moved);  // the first job's result is no longer wanted
    gate.set_value();
    ASSERT_EQ(heard.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(heard.get());
    EXPECT_EQ(first.wait(), 2);
}

}  // namespace background_job_test
}  // namespace tolvane
