// The server's workers without a server: replays give the run's verdict,
// accepted runs are stored in the order they came and answered once stored,
// kept runs are fetched, and work whose client has gone is skipped.
#include "leaderboard/run_pipeline.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "support/run_fixtures.hpp"

namespace tolvane::leaderboard {
namespace run_pipeline_test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Keeps what it is given in memory; kept runs wait at a gate, and prepare can be made to fail.
class MemoryStore final : public Store {
public:
    explicit MemoryStore(std::shared_future<void> gate, bool failing = false) : gate_(std::move(gate)), failing_(failing) {}

    TableSnapshot table() const override { return nullptr; }  // never asked for by the workers
    Status append(std::span<const AcceptedRun> batch) override {
        const std::lock_guard lock(mutex_);
        for (const AcceptedRun& run : batch) stored_.push_back({run.entry, Bytes(run.record.begin(), run.record.end())});
        return Done{};
    }
    Result<PreparedBatch> prepare(std::span<const AcceptedRun> batch) override {
        if (failing_) return Error{"the disk is full"};
        return PreparedBatch{0, batch.size()};
    }
    std::optional<Bytes> kept_run(const LeaderboardEntry& entry, std::uint64_t occurrence) const override {
        gate_.wait();
        if (entry.treasure == 1 && occurrence == 0) return Bytes{'k', 'e', 'p', 't'};
        return std::nullopt;
    }
    std::optional<Bytes> kept_run_by_id(std::uint64_t) const override { return std::nullopt; }
    Result<bool> remove(std::uint64_t) override { return false; }

    std::vector<std::pair<LeaderboardEntry, Bytes>> stored() const {
        const std::lock_guard lock(mutex_);
        return stored_;
    }

private:
    std::shared_future<void> gate_;
    bool failing_;
    mutable std::mutex mutex_;
    std::vector<std::pair<LeaderboardEntry, Bytes>> stored_;
};

// Gathers outcomes as the workers announce them.
class Outcomes {
public:
    std::function<void()> waker() {
        return [this] {
            const std::lock_guard lock(mutex_);
            ++wakes_;
            woken_.notify_all();
        };
    }
    // Waits until `count` outcomes have come (or a minute has gone, for a broken pipeline).
    std::vector<WorkOutcome> collect(RunPipeline& pipeline, std::size_t count) {
        std::vector<WorkOutcome> all;
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (all.size() < count && std::chrono::steady_clock::now() < give_up) {
            std::unique_lock lock(mutex_);
            woken_.wait_until(lock, give_up, [&] { return wakes_ > 0; });
            wakes_ = 0;
            lock.unlock();
            for (WorkOutcome& outcome : pipeline.take_outcomes()) all.push_back(std::move(outcome));
        }
        return all;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

LeaderboardEntry row(std::int32_t treasure) { return {name_from_ascii("ROW"), treasure, 9, 4}; }

std::shared_ptr<std::atomic<bool>> flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

TEST(RunPipeline, FetchesKeptRunsAndSkipsThoseWhoseClientHasGone) {
    std::promise<void> gate;
    MemoryStore store(gate.get_future().share());
    Outcomes outcomes;
    RunPipeline pipeline(store, 1, outcomes.waker());
    pipeline.fetch(10, row(1), flag(false));  // holds the fetcher at the gate
    const auto gone = flag(false);
    pipeline.fetch(11, row(1), gone);
    pipeline.fetch(12, row(2), flag(false));
    gone->store(true);  // the client leaves while its fetch waits its turn
    gate.set_value();
    const auto got = outcomes.collect(pipeline, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 10u);
    EXPECT_EQ(got[0].kind, WorkOutcome::Kind::Fetched);
    ASSERT_TRUE(got[0].record);
    EXPECT_EQ(*got[0].record, (Bytes{'k', 'e', 'p', 't'}));
    EXPECT_EQ(got[1].id, 12u);
    EXPECT_FALSE(got[1].record);
    EXPECT_TRUE(pipeline.take_outcomes().empty());
}

TEST(RunPipeline, AcceptedRunsAreStoredInOrderAndEachHearsTheOutcome) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "store failing" : "store working");
        std::promise<void> gate;
        gate.set_value();
        MemoryStore store(gate.get_future().share(), failing);
        Outcomes outcomes;
        RunPipeline pipeline(store, 1, outcomes.waker());
        for (std::uint64_t id = 2; id < 7; ++id)
            pipeline.commit(id, row(static_cast<std::int32_t>(id)), std::make_shared<const Bytes>(id, std::uint8_t(id)));
        auto got = outcomes.collect(pipeline, 5);
        ASSERT_EQ(got.size(), 5u);
        std::sort(got.begin(), got.end(), [](const WorkOutcome& a, const WorkOutcome& b) { return a.id < b.id; });
        for (std::uint64_t id = 2; id < 7; ++id) {
            EXPECT_EQ(got[id - 2].id, id);
            EXPECT_EQ(got[id - 2].kind, WorkOutcome::Kind::Committed);
            EXPECT_EQ(got[id - 2].stored, !failing);
        }
        const auto stored = store.stored();
        if (failing) {
            EXPECT_TRUE(stored.empty());
            continue;
        }
        ASSERT_EQ(stored.size(), 5u);
        for (std::uint64_t id = 2; id < 7; ++id) {
            EXPECT_EQ(stored[id - 2].first, row(static_cast<std::int32_t>(id)));
            EXPECT_EQ(stored[id - 2].second, Bytes(id, std::uint8_t(id)));
        }
    }
}

TEST(RunPipeline, ReplaysGiveTheVerdictOfTheRunAsPlayed) {
    const auto dead = testing::find_ended_run(1, false);
    ASSERT_TRUE(dead);
    std::promise<void> gate;
    gate.set_value();
    MemoryStore store(gate.get_future().share());
    Outcomes outcomes;
    RunPipeline pipeline(store, 2, outcomes.waker());
    pipeline.replay(3, std::make_shared<const Bytes>(dead->bytes), flag(false));
    pipeline.replay(4, std::make_shared<const Bytes>(Bytes{1, 2, 3}), flag(false));
    pipeline.replay(5, std::make_shared<const Bytes>(dead->bytes), flag(true));  // its client has gone
    auto got = outcomes.collect(pipeline, 2);
    ASSERT_EQ(got.size(), 2u);
    std::sort(got.begin(), got.end(), [](const WorkOutcome& a, const WorkOutcome& b) { return a.id < b.id; });
    EXPECT_EQ(got[0].id, 3u);
    EXPECT_EQ(got[0].kind, WorkOutcome::Kind::Replayed);
    EXPECT_EQ(got[0].verdict.outcome, world::RunOutcome::Died);
    EXPECT_EQ(got[0].verdict.treasure, dead->dungeon.player_treasure());
    EXPECT_EQ(got[0].verdict.round, dead->dungeon.round);
    EXPECT_EQ(got[1].id, 4u);
    EXPECT_EQ(got[1].verdict.outcome, world::RunOutcome::Undecodable);
    pipeline.stop();
    EXPECT_TRUE(pipeline.take_outcomes().empty());
}

// The threads of this process (from /proc) and their nice values.
std::vector<std::pair<pid_t, int>> thread_nice_values() {
    std::vector<std::pair<pid_t, int>> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (nice == -1 && errno != 0) continue;  // the thread has ended meanwhile
        threads.emplace_back(tid, nice);
    }
    return threads;
}

// Replay workers run ten nice steps below the process, whatever the process's
// own nice value (at most 19); the pipeline's other threads keep the
// process's. Each case runs in a child process started under its nice value,
// as a server started with `nice -n N` would be.
TEST(RunPipeline, ReplayWorkersAreNicerThanTheProcessByTen) {
    struct Case {
        int process_nice;
        int worker_nice;
    };
    for (const Case c : {Case{0, 10}, Case{5, 15}, Case{12, 19}, Case{19, 19}}) {
        SCOPED_TRACE("process nice " + std::to_string(c.process_nice));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Exit status: 0 as expected, 2 the nice value could not be set, 3 not seen within the time.
            if (::setpriority(PRIO_PROCESS, 0, c.process_nice) != 0 || ::getpriority(PRIO_PROCESS, 0) != c.process_nice)
                ::_exit(2);
            std::set<pid_t> before;
            for (const auto& [tid, nice] : thread_nice_values()) before.insert(tid);
            std::promise<void> gate;
            MemoryStore store(gate.get_future().share());
            Outcomes outcomes;
            RunPipeline pipeline(store, 2, outcomes.waker());
            // Two workers at the lower priority, two other threads (committer,
            // fetcher) at the process's: each worker lowers its own as it
            // starts, so it is looked for a while.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool seen = false;
            while (!seen && std::chrono::steady_clock::now() < give_up) {
                int workers = 0, others = 0, started = 0;
                for (const auto& [tid, nice] : thread_nice_values()) {
                    if (before.contains(tid)) continue;
                    ++started;
                    if (nice == c.worker_nice) ++workers;
                    if (nice == c.process_nice) ++others;
                }
                seen = started == 4 && (c.worker_nice == c.process_nice ? workers == 4 : workers == 2 && others == 2);
                if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            gate.set_value();
            pipeline.stop();
            ::_exit(seen ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace run_pipeline_test
}  // namespace tolvane::leaderboard
