#pragma once
// The CSV store: the table kept in memory as one immutable snapshot of its
// wire bytes, and the append-only file "tolvane-leaderboards.csv" behind it,
// read once when the store is opened and from then on only appended to. Its
// lines are those of csv_format.hpp; the record of every run it accepts is
// kept beside the file (see run_archive.hpp).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/csv_format.hpp"
#include "leaderboard/entry.hpp"
#include "leaderboard/run_archive.hpp"
#include "leaderboard/store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

inline constexpr std::string_view kTableFileName = "tolvane-leaderboards.csv";

class TableStore final : public Store {
public:
    // Reads `csv_path` whole (a missing file is an empty table) and removes
    // kept records that no row stands for (left by a crash before their line).
    // A file that exists but cannot be read is an error: serving an empty
    // table in its place would hide every stored run and append behind them.
    static Result<std::unique_ptr<TableStore>> open(std::filesystem::path csv_path);
    ~TableStore() override;
    TableStore(const TableStore&) = delete;
    TableStore& operator=(const TableStore&) = delete;

    TableSnapshot table() const override;
    // The batch's records first, each durable, then all its lines in one
    // write and one fsync. On failure the records are removed again, the file
    // is cut back to its old length and the table stays as it was.
    Status append(std::span<const AcceptedRun> batch) override;
    // append in its two stages: prepare keeps the records (durable) at the
    // next free positions, behind any batch still waiting for its lines;
    // finish writes the lines. prepare never waits for a finish in progress.
    Result<PreparedBatch> prepare(std::span<const AcceptedRun> batch) override;
    Status finish(const PreparedBatch& prepared, std::span<const AcceptedRun> batch) override;
    // Looks the row up in the current snapshot, then reads its record file; a
    // file whose length is not the row's size is not its record.
    std::optional<std::vector<std::uint8_t>> kept_run(const LeaderboardEntry& entry) const override;

    std::uint64_t entry_count() const;

private:
    explicit TableStore(std::filesystem::path csv_path);
    Status write_lines(std::string lines);
    void publish(std::span<const AcceptedRun> batch);

    const std::filesystem::path path_;
    RunArchive archive_;
    int fd_ = -1;  // opened by the first append, kept open after
    std::mutex append_mutex_;  // one finish at a time

    // The positions handed to prepared batches. While any batch is between
    // prepare and finish the next one goes behind it; once none is, the next
    // starts at the row count again (after a failed batch that is lower).
    std::mutex positions_mutex_;
    std::uint64_t reserved_ = 0;   // the position after the last prepared batch
    std::uint64_t in_flight_ = 0;  // batches prepared and not yet finished

    mutable std::mutex snapshot_mutex_;  // guards only the pointer swap
    TableSnapshot snapshot_;
    std::uint64_t count_ = 0;  // entries in snapshot_, changed under append_mutex_
    ChunkedTableBuilder builder_;  // used under append_mutex_
};

// The CSV store of `directory`, loaded now.
Result<std::unique_ptr<Store>> open_csv_store(const std::filesystem::path& directory);

}  // namespace tolvane::leaderboard
