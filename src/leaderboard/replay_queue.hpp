#pragma once
// The submissions waiting for a replay worker: bounded in total and for each
// source (the client's address), and served in turns across sources, so one
// client sending many slow records neither fills the server's memory nor
// makes everybody else wait behind its records. A submission over a bound is
// refused at once, and its client can be told so instead of timing out.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tolvane::leaderboard {

struct ReplayQueueLimits {
    // Submissions waiting at most, and the memory their records hold at most.
    std::size_t max_jobs = 1024;
    std::size_t max_bytes = 128 * 1024 * 1024;
    // The same for the submissions of one source. A record is at most a
    // megabyte (a little more in memory), so one source may have about thirty
    // of the largest waiting, and any number of the game's few kilobytes.
    std::size_t max_jobs_per_source = 256;
    std::size_t max_bytes_per_source = 40 * 1024 * 1024;
};

template <class Job>
class ReplayQueue {
public:
    explicit ReplayQueue(ReplayQueueLimits limits = {}) : limits_(limits) {}

    // Queues `job` (of `bytes` record bytes) behind the other jobs of
    // `source`. False, and nothing queued, when it would pass a bound.
    bool push(const std::string& source, std::size_t bytes, Job job) {
        if (jobs_ + 1 > limits_.max_jobs || bytes_ + bytes > limits_.max_bytes) return false;
        const auto found = sources_.find(source);
        const std::size_t source_jobs = found == sources_.end() ? 0 : found->second.jobs.size();
        const std::size_t source_bytes = found == sources_.end() ? 0 : found->second.bytes;
        if (source_jobs + 1 > limits_.max_jobs_per_source || source_bytes + bytes > limits_.max_bytes_per_source)
            return false;
        Source& queued = found == sources_.end() ? sources_[source] : found->second;
        if (queued.jobs.empty()) turns_.push_back(source);
        queued.jobs.push_back({bytes, std::move(job)});
        queued.bytes += bytes;
        ++jobs_;
        bytes_ += bytes;
        return true;
    }

    // The oldest job of the source whose turn it is; that source then waits
    // for every other source with jobs to have had a turn.
    std::optional<Job> pop() {
        if (turns_.empty()) return std::nullopt;
        std::string source = std::move(turns_.front());
        turns_.pop_front();
        const auto found = sources_.find(source);
        Source& queued = found->second;
        Entry entry = std::move(queued.jobs.front());
        queued.jobs.pop_front();
        queued.bytes -= entry.bytes;
        --jobs_;
        bytes_ -= entry.bytes;
        if (queued.jobs.empty()) {
            sources_.erase(found);
        } else {
            turns_.push_back(std::move(source));
        }
        return std::move(entry.job);
    }

    void clear() {
        sources_.clear();
        turns_.clear();
        jobs_ = 0;
        bytes_ = 0;
    }

    bool empty() const { return jobs_ == 0; }
    std::size_t size() const { return jobs_; }
    std::size_t bytes() const { return bytes_; }

private:
    struct Entry {
        std::size_t bytes = 0;
        Job job;
    };
    struct Source {
        std::deque<Entry> jobs;
        std::size_t bytes = 0;
    };

    ReplayQueueLimits limits_;
    std::unordered_map<std::string, Source> sources_;  // only sources with jobs
    std::deque<std::string> turns_;                     // each source with jobs once, next turn first
    std::size_t jobs_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace tolvane::leaderboard
