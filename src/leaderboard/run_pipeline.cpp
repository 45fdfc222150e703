#include "leaderboard/run_pipeline.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/thread_start.hpp"

namespace tolvane::leaderboard {

namespace {

// Replays yield the processor to the event loop: a table request must not wait
// for the core a replay holds.
void lower_this_thread_priority() {
    sched_param none{};
    [[maybe_unused]] const int batch = ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &none);
    [[maybe_unused]] const int nice = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
}

}  // namespace

RunPipeline::RunPipeline(Store& store, unsigned replay_workers, std::function<void()> wake, Metrics* metrics)
    : store_(store), wake_(std::move(wake)), metrics_(metrics) {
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
    line_writer_ = start([this] { line_worker(); });
    fetcher_ = start([this] { fetch_worker(); });
    if (!started_) stop();
}

RunPipeline::~RunPipeline() { stop(); }

void RunPipeline::replay(std::uint64_t id, std::shared_ptr<const std::vector<std::uint8_t>> run, Cancelled cancelled) {
    {
        std::lock_guard lock(work_mutex_);
        replays_.push_back({id, std::move(run), std::move(cancelled)});
    }
    work_ready_.notify_all();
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

void RunPipeline::post_committed(const std::vector<CommitJob>& jobs, bool stored) {
    {
        std::lock_guard lock(done_mutex_);
        for (const CommitJob& job : jobs) done_.push_back({job.id, WorkOutcome::Kind::Committed, {}, stored, nullptr});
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
            job = std::move(replays_.front());
            replays_.pop_front();
        }
        if (job.cancelled->load()) continue;  // the client has gone: nobody wants the verdict
        const auto started = std::chrono::steady_clock::now();
        world::RunVerdict verdict = world::verify_run(*job.run);
        if (metrics_)
            metrics_->observe_replay(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        post({job.id, WorkOutcome::Kind::Replayed, std::move(verdict), false, nullptr});
    }
}

// Group commit: a client hears "OK." only once its line is durable.
void RunPipeline::commit_worker() {
    for (;;) {
        PreparedCommit next;
        {
            std::unique_lock lock(work_mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !commits_.empty(); });
            if (stopping_) return;
            next.jobs.swap(commits_);
        }
        for (const CommitJob& job : next.jobs) next.runs.push_back({job.entry, *job.run});
        const auto started = std::chrono::steady_clock::now();
        auto prepared = store_.prepare(next.runs);
        if (!prepared) {
            writable_.store(false);
            post_committed(next.jobs, false);
            continue;
        }
        next.prepared = prepared.value();
        next.prepare_time = std::chrono::steady_clock::now() - started;
        {
            std::unique_lock lock(work_mutex_);
            prepared_changed_.wait(lock, [this] { return stopping_ || !prepared_commit_; });
            // Stopping: the records kept so far lie past the rows, where
            // the next start removes them; nobody waits for an answer.
            if (stopping_) return;
            prepared_commit_ = std::move(next);
        }
        prepared_changed_.notify_all();
    }
}

void RunPipeline::line_worker() {
    for (;;) {
        PreparedCommit batch;
        {
            std::unique_lock lock(work_mutex_);
            prepared_changed_.wait(lock, [this] { return stopping_ || prepared_commit_; });
            if (stopping_) return;
            batch = std::move(*prepared_commit_);
            prepared_commit_.reset();
        }
        prepared_changed_.notify_all();
        const auto started = std::chrono::steady_clock::now();
        const bool stored = static_cast<bool>(store_.finish(batch.prepared, batch.runs));
        writable_.store(stored);
        if (metrics_ && stored) {
            const auto took = batch.prepare_time + (std::chrono::steady_clock::now() - started);
            metrics_->observe_commit(batch.runs.size(), std::chrono::duration<double>(took).count());
        }
        post_committed(batch.jobs, stored);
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
            outcome.run_id = job.run_id;
            writable_.store(static_cast<bool>(removed));
            post(std::move(outcome));
            continue;
        }
        if (job.cancelled->load()) continue;
        auto record = job.kind == FetchJob::Kind::ById ? store_.kept_run_by_id(job.run_id)
                                                       : store_.kept_run(job.entry, job.occurrence);
        WorkOutcome outcome{job.id, WorkOutcome::Kind::Fetched, {}, false, nullptr};
        if (record) outcome.record = std::make_shared<const std::vector<std::uint8_t>>(std::move(*record));
        outcome.run_id = job.run_id;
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
    prepared_changed_.notify_all();
    if (fetcher_.joinable()) fetcher_.join();
    for (auto& worker : replayers_) if (worker.joinable()) worker.join();
    replayers_.clear();
    if (committer_.joinable()) committer_.join();
    if (line_writer_.joinable()) line_writer_.join();
}

}  // namespace tolvane::leaderboard
