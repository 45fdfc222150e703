#pragma once
// Where the server keeps its table and the run records behind it. The server
// talks to one store through this interface: the embedded CSV file with its
// folder of kept runs, or a database shared by several servers.
//
// The table is handed out as one immutable snapshot of its wire bytes (see
// table_snapshot.hpp), so a table request sends from shared memory without
// copying and never waits for a disk or a database.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/seed_index.hpp"
#include "leaderboard/table_snapshot.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

// A run the server has verified and wants stored: its table row and the
// record bytes exactly as submitted.
struct AcceptedRun {
    LeaderboardEntry entry;
    std::span<const std::uint8_t> record;
};

// When a store accepted a run: UTC, to the millisecond.
using AcceptedTime = std::chrono::sys_time<std::chrono::milliseconds>;

// A kept record with what the store knows of it beyond its row.
struct KeptRun {
    std::vector<std::uint8_t> record;
    std::optional<AcceptedTime> accepted;  // nothing for runs stored before times were kept
    friend bool operator==(const KeptRun&, const KeptRun&) = default;
};

// What the first stage of a two-stage append left ready: the batch's place in
// the stored order, for a store that keeps something there before the rows.
struct PreparedBatch {
    std::uint64_t first = 0;  // the stored position of the batch's first run
    std::uint64_t count = 0;
    // True when the store gave the runs their ids here: `first` is the id of
    // the batch's first run and the others follow it in order. (A store that
    // numbers its runs only as it writes them leaves it false.)
    bool numbered = false;
    // What the store makes of each run, decided when the batch was prepared;
    // empty when every run is stored.
    std::vector<Admission> admissions = {};
};

class Store {
public:
    virtual ~Store() = default;

    // The table as it stands. Cheap (no copy) and safe from any thread.
    virtual TableSnapshot table() const = 0;

    // The rows of one seed, in stored order (see seed_index.hpp); as cheap
    // and as safe as table(). A store that does not know its runs' seeds has
    // no rows for any seed.
    virtual TableSnapshot seed_table(std::uint64_t /*seed*/) const {
        static const TableSnapshot empty = std::make_shared<const ChunkedTable>();
        return empty;
    }

    // Makes every run of the batch durable, in order, and only then publishes
    // a table that holds them. All or nothing: on failure the stored data and
    // the table are as they were before the call. A store that checks for
    // copies (see seed_index.hpp) leaves out the runs admit() would not store.
    virtual Status append(std::span<const AcceptedRun> batch) = 0;

    // append, saying what became of each run, in the batch's order: checked
    // for copies against the stored runs and the runs before it in the batch,
    // in the store's order, so that two copies in one batch give one row.
    virtual Result<std::vector<Admission>> admit(std::span<const AcceptedRun> batch) {
        if (auto appended = append(batch); !appended) return Error{appended.error()};
        return std::vector<Admission>(batch.size(), Admission::Stored);
    }
    // Whether copies are refused (on by default, where a store checks at all).
    virtual void set_copy_check(bool /*on*/) {}

    // The same append in two stages, so that a caller can overlap the first
    // stage of one batch with the second of the one before. prepare does what
    // must be durable before the rows (nothing counts yet); finish makes the
    // rows durable and publishes them, exactly as admit does. Batches are
    // finished in the order they were prepared, each once. Should an earlier
    // batch fail, a store may fail the ones prepared behind it too; a failed
    // batch leaves nothing.
    virtual Result<PreparedBatch> prepare(std::span<const AcceptedRun> batch) {
        return PreparedBatch{0, batch.size(), false, {}};
    }
    virtual Result<std::vector<Admission>> finish(const PreparedBatch& /*prepared*/,
                                                  std::span<const AcceptedRun> batch) {
        return admit(batch);
    }
    // The kept record of a row: the row equal to `entry` in all four fields,
    // the `occurrence`-th such row in stored order (0 for the first). Nothing
    // when there is no such row or it has no kept record. May read a disk or
    // a database: never called on the event loop.
    virtual std::optional<std::vector<std::uint8_t>> kept_run(const LeaderboardEntry& entry,
                                                              std::uint64_t occurrence) const = 0;
    std::optional<std::vector<std::uint8_t>> kept_run(const LeaderboardEntry& entry) const {
        return kept_run(entry, 0);
    }
    // The kept record of the row with this id (see TableSnapshot's ids).
    virtual std::optional<std::vector<std::uint8_t>> kept_run_by_id(std::uint64_t id) const = 0;
    // The same, with the time the run was accepted where the store keeps it:
    // one read of the disk or one query for both.
    virtual std::optional<KeptRun> kept_run_and_time(std::uint64_t id) const {
        auto record = kept_run_by_id(id);
        if (!record) return std::nullopt;
        return KeptRun{std::move(*record), std::nullopt};
    }

    // Takes the row with this id off the table, for good: the removal is
    // durable before the call returns, and every table published after it
    // lacks the row. False when no row on the table has that id.
    virtual Result<bool> remove(std::uint64_t id) = 0;
};

}  // namespace tolvane::leaderboard
