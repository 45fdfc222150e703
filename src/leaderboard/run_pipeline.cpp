#include "leaderboard/run_pipeline.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/thread_start.hpp"

namespace tolvane::leaderboard {

namespace {

// Replays yield the processor to the event loop: a table request must not wait
// for the core a replay holds. The nice value is the process's own plus ten,
// not an absolute ten: a server started under `nice -n 19` would otherwise
// run its replays above its event loop.
void lower_this_thread_priority() {
    sched_param none{};
    [[maybe_unused]] const int batch = ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
    errno = 0;
    int process_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (process_nice == -1 && errno != 0) process_nice = 0;
    const int nice = std::min(process_nice + 10, 19);
    [[maybe_unused]] const int set = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
}

}  // namespace

RunPipeline::RunPipeline(Store& store, unsigned replay_workers, std::function<void()> wake, ReplayQueueLimits limits,
                         Metrics* metrics)
    : store_(store), wake_(std::move(wake)), metrics_(metrics), replays_(limits) {
    unsigned count = replay_workers;
    if (count == 0) count = std::max(1u, std::thread::hardware_concurrency());
    const auto start = [this](auto body) -> std::thread {
        if (!started_) return {};
        auto thread = start_thread(std::move(body));
        if (!thread) {
            started_ = Error{thread.error()};
            return {};
        }
        return std::move(thread).value();
    };
    for (unsigned i = 0; i < count && started_; ++i) {
        std::thread worker = start([this] { replay_worker(); });
        if (worker.joinable()) replayers_.push_back(std::move(worker));
    }
    committer_ = start([this] { commit_worker(); });
    fetcher_ = start([this] { fetch_worker(); });
    if (!started_) stop();
}

RunPipeline::~RunPipeline() { stop(); }

bool RunPipeline::replay(std::uint64_t id, std::shared_ptr<const std::vector<std::uint8_t>> run, Cancelled cancelled,
                         const std::string& source) {
    {
        std::lock_guard lock(work_mutex_);
        if (stopping_) return false;
        // What the record holds in memory while it waits, not just its length.
        const std::size_t bytes = run->capacity();
        if (!replays_.push(source, bytes, {id, std::move(run), std::move(cancelled)})) return false;
    }
    work_ready_.notify_all();
    return true;
}

void RunPipeline::commit(std::uint64_t id, const LeaderboardEntry& entry,
                         std::shared_ptr<const std::vector<std::uint8_t>> run) {
    {
        std::lock_guard lock(work_mutex_);
        commits_.push_back({id, entry, std::move(run)});
    }
    work_ready_.notify_all();
}

void RunPipeline::fetch(std::uint64_t id, const LeaderboardEntry& entry, Cancelled cancelled,
                        std::uint64_t occurrence) {
    {
        std::lock_guard lock(work_mutex_);
        fetches_.push_back({id, entry, std::move(cancelled), occurrence});
    }
    fetch_ready_.notify_one();
}

void RunPipeline::fetch_by_id(std::uint64_t id, std::uint64_t run_id, Cancelled cancelled) {
    {
        std::lock_guard lock(work_mutex_);
        FetchJob job{id, {}, std::move(cancelled), 0};
        job.kind = FetchJob::Kind::ById;
        job.run_id = run_id;
        fetches_.push_back(std::move(job));
    }
    fetch_ready_.notify_one();
}

void RunPipeline::remove(std::uint64_t id, std::uint64_t run_id) {
    {
        std::lock_guard lock(work_mutex_);
        FetchJob job{id, {}, std::make_shared<const std::atomic<bool>>(false), 0};
        job.kind = FetchJob::Kind::Remove;
        job.run_id = run_id;
        fetches_.push_back(std::move(job));
    }
    fetch_ready_.notify_one();
}

std::vector<WorkOutcome> RunPipeline::take_outcomes() {
    std::vector<WorkOutcome> finished;
    std::lock_guard lock(done_mutex_);
    finished.swap(done_);
    return finished;
}

void RunPipeline::post(WorkOutcome outcome) {
    {
        std::lock_guard lock(done_mutex_);
        done_.push_back(std::move(outcome));
    }
    wake_();
}

void RunPipeline::post_committed(const std::vector<CommitJob>& jobs, const Result<std::vector<Admission>>& admitted,
                                 const PreparedBatch& prepared) {
    {
        std::lock_guard lock(done_mutex_);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            WorkOutcome outcome{jobs[i].id, WorkOutcome::Kind::Committed, {}, static_cast<bool>(admitted), nullptr};
            if (admitted && i < admitted.value().size()) outcome.admission = admitted.value()[i];
            // A run the store did not add (a copy, or a resend) leaves its id unused.
            if (admitted && prepared.numbered && outcome.admission == Admission::Stored)
                outcome.run_id = prepared.first + i;
            done_.push_back(std::move(outcome));
        }
    }
    wake_();
}

void RunPipeline::replay_worker() {
    lower_this_thread_priority();
    for (;;) {
        ReplayJob job;
        {
            std::unique_lock lock(work_mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !replays_.empty(); });
            if (stopping_) return;
            job = std::move(*replays_.pop());
        }
        if (job.cancelled->load()) continue;  // the client has gone: nobody wants the verdict
        const auto start = std::chrono::steady_clock::now();
        WorkOutcome outcome{job.id, WorkOutcome::Kind::Replayed, world::verify_run(*job.run), false, nullptr};
        const auto took = std::chrono::steady_clock::now() - start;
        outcome.replay_time = std::chrono::duration_cast<std::chrono::microseconds>(took);
        if (metrics_) metrics_->observe_replay(std::chrono::duration<double>(took).count());
        post(std::move(outcome));
    }
}

// Group commit: a client hears "OK." only once its line is durable. A batch
// goes through both stages (its records and their sync, then its lines and
// theirs) before the next one starts, and the next one takes every run that
// came in meanwhile. Each sync costs processor time as well as waiting (on a
// virtual disk, a trip to the host), time the replays need: starting the next
// batch's records while the lines of the one before are synced made batches
// half as large and gave each run twice the syncs, and 16 clients on disk got
// 0.80 of the rate they get from a memory file system, against about 0.88 so.
void RunPipeline::commit_worker() {
    for (;;) {
        std::vector<CommitJob> jobs;
        {
            std::unique_lock lock(work_mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !commits_.empty(); });
            // Stopping is seen between batches: one under way is finished,
            // and stop() waits for it.
            if (stopping_) return;
            jobs.swap(commits_);
        }
        std::vector<AcceptedRun> runs;
        runs.reserve(jobs.size());
        for (const CommitJob& job : jobs) runs.push_back({job.entry, *job.run});
        const auto started = std::chrono::steady_clock::now();
        auto prepared = store_.prepare(runs);
        if (!prepared) {
            writable_.store(false);
            post_committed(jobs, Error{prepared.error()}, {});
            continue;
        }
        auto admitted = store_.finish(prepared.value(), runs);
        const auto took = std::chrono::steady_clock::now() - started;
        if (metrics_ && admitted)
            metrics_->observe_commit(runs.size(), std::chrono::duration<double>(took).count());
        writable_.store(static_cast<bool>(admitted));
        post_committed(jobs, admitted, prepared.value());
    }
}

void RunPipeline::fetch_worker() {
    for (;;) {
        FetchJob job;
        {
            std::unique_lock lock(work_mutex_);
            fetch_ready_.wait(lock, [this] { return stopping_ || !fetches_.empty(); });
            if (stopping_) return;
            job = std::move(fetches_.front());
            fetches_.pop_front();
        }
        if (job.kind == FetchJob::Kind::Remove) {
            auto removed = store_.remove(job.run_id);
            WorkOutcome outcome{job.id, WorkOutcome::Kind::Removed, {}, removed && removed.value(), nullptr};
            if (!removed) outcome.removal_error = removed.error();
            outcome.asked_id = job.run_id;
            writable_.store(static_cast<bool>(removed));
            post(std::move(outcome));
            continue;
        }
        if (job.cancelled->load()) continue;
        WorkOutcome outcome{job.id, WorkOutcome::Kind::Fetched, {}, false, nullptr};
        if (job.kind == FetchJob::Kind::ById) {
            if (auto kept = store_.kept_run_and_time(job.run_id)) {
                outcome.record = std::make_shared<const std::vector<std::uint8_t>>(std::move(kept->record));
                outcome.accepted = kept->accepted;
            }
        } else if (auto record = store_.kept_run(job.entry, job.occurrence)) {
            outcome.record = std::make_shared<const std::vector<std::uint8_t>>(std::move(*record));
        }
        outcome.asked_id = job.run_id;
        post(std::move(outcome));
    }
}

void RunPipeline::stop() {
    {
        std::lock_guard lock(work_mutex_);
        stopping_ = true;
        replays_.clear();
        fetches_.clear();
    }
    work_ready_.notify_all();
    fetch_ready_.notify_all();
    if (fetcher_.joinable()) fetcher_.join();
    for (auto& worker : replayers_) if (worker.joinable()) worker.join();
    replayers_.clear();
    if (committer_.joinable()) committer_.join();
}

}  // namespace tolvane::leaderboard
