/*
 * Counts what the server does and writes the counts out as Prometheus text. Plain counters are
 * relaxed atomics, while durations and batch sizes go into Histogram objects, each behind its own
 * mutex. Metrics::render reads them one after another, so the numbers in one output can stem from
 * slightly different moments. A reply's position in kReplyLabels is also its slot in replies_,
 * which ties the text, the label and the count together.
 */
#include "leaderboard/metrics.hpp"

#include <fmt/format.h>

#include "leaderboard/protocol.hpp"

namespace tolvane::leaderboard {

namespace {

struct ReplyLabel {
    std::string_view text;
    std::string_view label;
};
// Every reply a submission can end with.
constexpr ReplyLabel kReplyLabels[] = {
    {kReplyOk, "ok"},
    {kReplyNameMissing, "name_missing"},
    {kReplyInvalidName, "invalid_name"},
    {kReplyConnectionIssue, "connection_issue"},
    {kReplyNoSpam, "no_spam"},
    {kReplyVersionTooOld, "version_too_old"},
    {kReplyNoEarlyExits, "no_early_exits"},
    {kReplyNoMovesAfterDeath, "no_moves_after_death"},
    {kReplyServerError, "server_error"},
    {kReplyNotYourRun, "not_your_run"},
};
// replies_ has kReplies slots and is indexed by position in this table, so a row added here needs
// kReplies and this number raised with it.
static_assert(std::size(kReplyLabels) == 10);

// A number as Prometheus reads it.
std::string number(double value) { return fmt::format("{}", value); }

}  // namespace

// The extra count is for values above the last bound. The bounds must ascend, because observe
// stops at the first one that is not below the value.
Histogram::Histogram(std::vector<double> bounds) : bounds_(std::move(bounds)), counts_(bounds_.size() + 1, 0) {}

void Histogram::observe(double value) {
    // With bounds 1, 2, 4 a value of 2 lands in bucket 1, since a bound includes its own value,
    // and 5 passes them all into bucket 3. The search needs no lock because bounds_ is const.
    std::size_t bucket = 0;
    while (bucket < bounds_.size() && value > bounds_[bucket]) ++bucket;
    std::lock_guard lock(mutex_);
    ++counts_[bucket];
    sum_ += value;
    ++count_;
}

void Histogram::render(std::string& out, std::string_view name, std::string_view help) const {
    std::vector<std::uint64_t> counts;
    double sum;
    std::uint64_t count;
    {
        // The three are copied under one lock so that they agree with each other; the slower
        // formatting happens after it is released and does not hold up observe.
        std::lock_guard lock(mutex_);
        counts = counts_;
        sum = sum_;
        count = count_;
    }
    out += fmt::format("# HELP {} {}\n# TYPE {} histogram\n", name, help, name);
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < bounds_.size(); ++i) {
        // Prometheus expects each bucket to include the smaller ones: stored counts 3, 1, 2 come
        // out as 3, 4, 6.
        cumulative += counts[i];
        out += fmt::format("{}_bucket{{le=\"{}\"}} {}\n", name, number(bounds_[i]), cumulative);
    }
    cumulative += counts.back();
    out += fmt::format("{}_bucket{{le=\"+Inf\"}} {}\n{}_sum {}\n{}_count {}\n", name, cumulative, name, number(sum),
                       name, count);
}

// Each list ascends, as observe requires. The time bounds are in seconds, so 0.001 is one
// millisecond.
Metrics::Metrics()
    : replay_seconds_({0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5}),
      commit_batch_runs_({1, 2, 4, 8, 16, 32, 64, 128, 256}),
      commit_sync_seconds_({0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1}) {}

void Metrics::count_submission_reply(std::string_view reply) {
    for (std::size_t i = 0; i < std::size(kReplyLabels); ++i) {
        if (kReplyLabels[i].text == reply) {
            // Relaxed order is enough: each counter stands alone and no other data is published
            // through it.
            replies_[i].fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
}

void Metrics::observe_commit(std::size_t runs, double sync_seconds) {
    commit_batch_runs_.observe(static_cast<double>(runs));
    commit_sync_seconds_.observe(sync_seconds);
}

void Metrics::count_http_response(int status) {
    const int group = status / 100;
    // A 404 gives group 4 and slot 3. Codes outside 100 to 599 are dropped, which keeps the index
    // within the five slots.
    if (group >= 1 && group <= 5) http_responses_[static_cast<std::size_t>(group - 1)].fetch_add(1, std::memory_order_relaxed);
}

std::string Metrics::render(std::uint64_t rows) const {
    std::string out;
    out += "# HELP tolvane_submissions_total Submitted runs by the reply they got.\n"
           "# TYPE tolvane_submissions_total counter\n";
    // Replies not seen yet are written with 0, so every label is present from the first output on.
    for (std::size_t i = 0; i < std::size(kReplyLabels); ++i)
        out += fmt::format("tolvane_submissions_total{{reply=\"{}\"}} {}\n", kReplyLabels[i].label,
                           replies_[i].load(std::memory_order_relaxed));
    replay_seconds_.render(out, "tolvane_replay_seconds", "Time spent replaying one submitted run.");
    out += "# HELP tolvane_open_connections Connections open now, by port.\n"
           "# TYPE tolvane_open_connections gauge\n";
    // The slots follow Metrics::index: 0 is Tcp, 1 is Http.
    out += fmt::format("tolvane_open_connections{{kind=\"tcp\"}} {}\n", open_[0].load(std::memory_order_relaxed));
    out += fmt::format("tolvane_open_connections{{kind=\"http\"}} {}\n", open_[1].load(std::memory_order_relaxed));
    out += fmt::format(
        "# HELP tolvane_evicted_connections_total Connections closed to make room at the connection cap.\n"
        "# TYPE tolvane_evicted_connections_total counter\ntolvane_evicted_connections_total {}\n",
        evicted_.load(std::memory_order_relaxed));
    out += fmt::format("# HELP tolvane_rows Rows on the table.\n# TYPE tolvane_rows gauge\ntolvane_rows {}\n", rows);
    out += fmt::format(
        "# HELP tolvane_removals_total Runs taken off the table by an operator.\n"
        "# TYPE tolvane_removals_total counter\ntolvane_removals_total {}\n",
        removals_.load(std::memory_order_relaxed));
    commit_batch_runs_.render(out, "tolvane_commit_batch_runs", "Runs stored together by one group commit.");
    commit_sync_seconds_.render(out, "tolvane_commit_sync_seconds", "Time one group commit took to become durable.");
    out += "# HELP tolvane_http_responses_total HTTP responses by status class.\n"
           "# TYPE tolvane_http_responses_total counter\n";
    // Slot i holds class i + 1, the reverse of the mapping in count_http_response.
    for (std::size_t i = 0; i < http_responses_.size(); ++i)
        out += fmt::format("tolvane_http_responses_total{{code=\"{}xx\"}} {}\n", i + 1,
                           http_responses_[i].load(std::memory_order_relaxed));
    return out;
}

}  // namespace tolvane::leaderboard
