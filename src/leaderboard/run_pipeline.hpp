#pragma once
// The server's work that must not run on its event loop: replaying submitted
// runs (a small pool of lower-priority threads), storing accepted ones (group
// commit, one batch at a time), and reading kept runs (a thread of its
// own). Work is queued by connection id; outcomes are collected with
// take_outcomes() after `wake` has been called, on whichever thread.
#include <atomic>
#include <chrono>
#include <string>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "leaderboard/entry.hpp"
#include "leaderboard/metrics.hpp"
#include "leaderboard/replay_queue.hpp"
#include "leaderboard/store.hpp"
#include "world/run_verification.hpp"

namespace tolvane::leaderboard {

// The outcome of one piece of work, for the connection it was queued for.
struct WorkOutcome {
    enum class Kind { Replayed, Committed, Fetched, Removed };
    std::uint64_t id = 0;
    Kind kind = Kind::Replayed;
    world::RunVerdict verdict;  // for Replayed
    bool stored = false;        // for Committed: the store did its part (see admission)
    std::shared_ptr<const std::vector<std::uint8_t>> record;  // for Fetched: null when there is none
    std::chrono::microseconds replay_time{0};  // for Replayed: how long the replay itself took
    std::optional<std::uint64_t> run_id{};     // for Committed and stored: the id the store gave it
    // For Removed: whether a row went (`stored`), or why the store failed.
    std::string removal_error{};
    // For Fetched by id and Removed: the run asked for.
    std::uint64_t asked_id = 0;
    Admission admission = Admission::Stored;  // for Committed and stored: what became of the run
    std::optional<AcceptedTime> accepted{};   // for Fetched by id: when the run was accepted, if known
};

class RunPipeline {
public:
    using Cancelled = std::shared_ptr<const std::atomic<bool>>;

    // Starts the threads: `replay_workers` replays at once (0: one per core),
    // at a lower priority than the process's own (see lower_replay_priority).
    // `wake` is called, from a worker, whenever outcomes are waiting. Should
    // the system refuse a thread, those started are stopped again and
    // started() says why: a pipeline short of a worker could leave clients
    // without an answer, so its owner must not serve with it.
    RunPipeline(Store& store, unsigned replay_workers, std::function<void()> wake, ReplayQueueLimits limits = {},
                Metrics* metrics = nullptr);
    const Status& started() const { return started_; }
    // stop()
    ~RunPipeline();
    RunPipeline(const RunPipeline&) = delete;
    RunPipeline& operator=(const RunPipeline&) = delete;

    // Work whose `cancelled` is set before it starts is skipped: its client has gone.
    // Replays wait in a queue bounded in total and per `source` (the client's
    // address) and are served in turns across sources (replay_queue.hpp).
    // False, and nothing queued, when the run would pass a bound: its client
    // is to be answered at once.
    bool replay(std::uint64_t id, std::shared_ptr<const std::vector<std::uint8_t>> run, Cancelled cancelled,
                const std::string& source = {});
    // Every accepted run that arrives while the last batch is on its way to
    // the disk goes into the next batch, so many clients share each sync.
    // Its outcome comes only once the run's line is durable (or has failed).
    void commit(std::uint64_t id, const LeaderboardEntry& entry, std::shared_ptr<const std::vector<std::uint8_t>> run);
    // `occurrence`: which of the rows equal to `entry` (0 for the first).
    void fetch(std::uint64_t id, const LeaderboardEntry& entry, Cancelled cancelled, std::uint64_t occurrence = 0);
    // The kept record of the run with this id (the store's id), as a Fetched outcome.
    void fetch_by_id(std::uint64_t id, std::uint64_t run_id, Cancelled cancelled);
    // Takes the run with this id off the table (durably), as a Removed outcome.
    // Done even when the client has gone: it was asked for.
    void remove(std::uint64_t id, std::uint64_t run_id);
    // False while the store's last write (a commit or a removal) failed.
    bool writable() const { return writable_.load(); }

    // The outcomes finished since the last call, in the order they finished.
    std::vector<WorkOutcome> take_outcomes();

    // Drops the work not started and waits for the threads. Runs being
    // stored stop where they are; nobody waits for their outcome.
    void stop();

private:
    struct ReplayJob {
        std::uint64_t id;
        std::shared_ptr<const std::vector<std::uint8_t>> run;
        Cancelled cancelled;
    };
    struct CommitJob {
        std::uint64_t id;
        LeaderboardEntry entry;
        std::shared_ptr<const std::vector<std::uint8_t>> run;
    };
    struct FetchJob {
        enum class Kind { ByEntry, ById, Remove };
        std::uint64_t id;
        LeaderboardEntry entry;
        Cancelled cancelled;
        std::uint64_t occurrence = 0;
        Kind kind = Kind::ByEntry;
        std::uint64_t run_id = 0;
    };
    void replay_worker();
    void commit_worker();
    void fetch_worker();
    void post(WorkOutcome outcome);
    void post_committed(const std::vector<CommitJob>& jobs, const Result<std::vector<Admission>>& admitted,
                        const PreparedBatch& prepared);

    Store& store_;
    std::function<void()> wake_;
    Metrics* metrics_;
    std::atomic<bool> writable_{true};

    std::mutex work_mutex_;
    std::condition_variable work_ready_;
    ReplayQueue<ReplayJob> replays_;
    std::vector<CommitJob> commits_;
    bool stopping_ = false;
    // Kept run requests have a thread of their own: a read of up to a
    // megabyte from a disk or a database must neither hold up the event loop
    // nor wait behind replays.
    std::deque<FetchJob> fetches_;
    std::condition_variable fetch_ready_;

    std::mutex done_mutex_;
    std::vector<WorkOutcome> done_;

    Status started_ = Done{};
    std::vector<std::thread> replayers_;
    std::thread committer_;
    std::thread fetcher_;
};

}  // namespace tolvane::leaderboard
