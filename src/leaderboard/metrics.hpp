#pragma once
// The server's counters, read by operators in the Prometheus text format:
// submissions by the reply they got, how long replays take, the connections
// open by kind, the rows, and the group commits' batch sizes and sync times.
// Safe to update from any thread; rendering reads a consistent-enough view
// (each number on its own) without stopping the writers.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::leaderboard {

// Counts of observations at or below each fixed bound, their sum and count.
class Histogram {
public:
    explicit Histogram(std::vector<double> bounds);
    void observe(double value);
    // Appends the histogram's lines under `name` ("_bucket", "_sum", "_count").
    void render(std::string& out, std::string_view name, std::string_view help) const;

private:
    const std::vector<double> bounds_;
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> counts_;  // per bound, not cumulative; one more for +Inf
    double sum_ = 0;
    std::uint64_t count_ = 0;
};

class Metrics {
public:
    Metrics();

    // A reply the server sent to a submission (its fixed text); other texts are not counted.
    void count_submission_reply(std::string_view reply);
    void observe_replay(double seconds) { replay_seconds_.observe(seconds); }
    void observe_commit(std::size_t runs, double sync_seconds);
    void observe_removal() { removals_.fetch_add(1, std::memory_order_relaxed); }
    void count_http_response(int status);

    enum class Kind { Tcp, Http };
    void connection_opened(Kind kind) { open_[index(kind)].fetch_add(1, std::memory_order_relaxed); }
    void connection_closed(Kind kind) { open_[index(kind)].fetch_sub(1, std::memory_order_relaxed); }
    void connection_evicted() { evicted_.fetch_add(1, std::memory_order_relaxed); }

    // The whole exposition; `rows` is the table's row count now.
    std::string render(std::uint64_t rows) const;

private:
    static std::size_t index(Kind kind) { return kind == Kind::Tcp ? 0 : 1; }

    static constexpr std::size_t kReplies = 10;
    std::array<std::atomic<std::uint64_t>, kReplies> replies_{};
    std::array<std::atomic<std::int64_t>, 2> open_{};
    std::atomic<std::uint64_t> evicted_{0};
    std::atomic<std::uint64_t> removals_{0};
    // HTTP responses by status class (1xx to 5xx).
    std::array<std::atomic<std::uint64_t>, 5> http_responses_{};
    Histogram replay_seconds_;
    Histogram commit_batch_runs_;
    Histogram commit_sync_seconds_;
};

}  // namespace tolvane::leaderboard
