#pragma once
// The CSV store: the table kept in memory as one immutable snapshot of its
// wire bytes, and the append-only file "tolvane-leaderboards.csv" behind it,
// read once when the store is opened and from then on only appended to. Its
// lines are those of csv_format.hpp; the record of every run it accepts, its
// id, the time it was accepted and the operator's removals are kept beside it
// in the records file (see records_file.hpp).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "leaderboard/csv_format.hpp"
#include "leaderboard/entry.hpp"
#include "leaderboard/records_file.hpp"
#include "leaderboard/store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

inline constexpr std::string_view kTableFileName = "tolvane-leaderboards.csv";

class TableStore final : public Store {
public:
    // Reads `csv_path` whole (a missing file is an empty table) and the
    // records file beside it, ties each line to its run (see row_binding.hpp)
    // and settles what a crash or a hand edit left: the records file's
    // unfinished tail is cut, frames no line stands for are withdrawn, and a
    // line without a frame gets one (and so an id). On first use the records
    // file is made from the lines and the kept runs of the older per-run
    // folder, which is left as it is.
    //
    // A store path that is not a regular file (a dangling symbolic link, a
    // FIFO, a folder) is an error, and so is a file that cannot be read:
    // serving an empty table in its place would hide every stored run. The
    // records file stays locked while the store is open: an exclusive store
    // (a tool editing a stopped server's folder) is refused while a server
    // has it open, and the other way round.
    static Result<std::unique_ptr<TableStore>> open(std::filesystem::path csv_path,
                                                    RecordsFile::Lock lock = RecordsFile::Lock::Shared);
    ~TableStore() override;
    TableStore(const TableStore&) = delete;
    TableStore& operator=(const TableStore&) = delete;

    TableSnapshot table() const override;
    // Built at load from the kept records, which hold the seeds.
    TableSnapshot seed_table(std::uint64_t seed) const override;
    // The batch's frames first (with the time it was accepted), durable, then
    // all its lines in one write and one data sync. A batch whose lines cannot be written is withdrawn in the
    // records file, the CSV file is cut back to its old length and the table
    // stays as it was.
    Status append(std::span<const AcceptedRun> batch) override;
    Result<std::vector<Admission>> admit(std::span<const AcceptedRun> batch) override;
    // admit in its two stages: prepare checks the runs for copies (against
    // the stored runs and those of batches prepared before), gives them their
    // ids and makes their frames durable; finish writes the lines. prepare
    // never waits for a finish in progress.
    Result<PreparedBatch> prepare(std::span<const AcceptedRun> batch) override;
    Result<std::vector<Admission>> finish(const PreparedBatch& prepared, std::span<const AcceptedRun> batch) override;
    // finish for batches prepared one right after another, in that order,
    // with one outcome each: all the batches' lines in one write and one data
    // sync; all of them are stored, or none.
    std::vector<Result<std::vector<Admission>>> finish_together(
        std::span<const PreparedBatch> prepared, std::span<const std::span<const AcceptedRun>> batches);
    // Looked up in an index (no scan of the table), then read from the
    // records file and checked against its checksum and its row.
    using Store::kept_run;
    std::optional<std::vector<std::uint8_t>> kept_run(const LeaderboardEntry& entry,
                                                      std::uint64_t occurrence) const override;
    std::optional<std::vector<std::uint8_t>> kept_run_by_id(std::uint64_t id) const override;
    // The time comes from the index: it was read at load or kept by the append.
    std::optional<KeptRun> kept_run_and_time(std::uint64_t id) const override;
    // A removal frame in the records file, synced; the CSV line stays where
    // it is and is no longer shown.
    Result<bool> remove(std::uint64_t id) override;

    std::uint64_t entry_count() const;
    // Whether appends refuse copies (on unless turned off, for measuring the check).
    void set_copy_check(bool on) override { check_copies_ = on; }
    const std::filesystem::path& records_path() const { return records_->path(); }

private:
    // Where a shown row's frame lies in the records file.
    struct Place {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
        bool has_record = false;
        // When the run was accepted, in milliseconds since 1970 (from its
        // accepted frame); kNoTime for a run stored before times were kept.
        // A plain number: the index holds a place for every row.
        static constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
        std::int64_t accepted_ms = kNoTime;
        std::optional<AcceptedTime> accepted() const {
            if (accepted_ms == kNoTime) return std::nullopt;
            return AcceptedTime(std::chrono::milliseconds(accepted_ms));
        }
    };

    explicit TableStore(std::filesystem::path csv_path);
    Status load(RecordsFile::Lock lock);
    Status write_lines(std::string lines);
    // Adds shown rows to the index and publishes a table holding them.
    void publish(std::span<const AcceptedRun> batch, std::uint64_t first_id, std::span<const Place> places,
                 std::span<const Admission> admissions);
    std::optional<std::vector<std::uint8_t>> read_kept(std::uint64_t id, const Place& place) const;

    const std::filesystem::path path_;
    std::unique_ptr<RecordsFile> records_;
    int fd_ = -1;              // the CSV file, opened by the first append, kept open after
    std::mutex append_mutex_;  // one finish or removal at a time
    // A failed batch could not be withdrawn: no more changes until the store
    // is opened again (which withdraws it).
    std::atomic<bool> broken_{false};

    std::mutex prepare_mutex_;  // one prepare at a time, held through its sync
    // Ids handed to prepared batches, and where their frames went.
    std::mutex ids_mutex_;
    std::uint64_t next_id_ = 0;
    std::map<std::uint64_t, std::vector<Place>> prepared_;  // by the batch's first id
    std::condition_variable turn_;  // a batch finished: the next may write its lines

    // The index of shown rows, read by lookups from any thread.
    mutable std::shared_mutex index_mutex_;
    std::unordered_map<std::uint64_t, Place> places_;                     // by id
    std::unordered_map<std::string, std::vector<std::uint64_t>> by_entry_;  // ids in stored order

    // Each seed's rows and the copy check; runs are held from their prepare on.
    SeedIndex seeds_;
    std::atomic<bool> check_copies_{true};

    mutable std::mutex snapshot_mutex_;  // guards only the pointer swap
    TableSnapshot snapshot_;
    ChunkedTableBuilder builder_;  // used under append_mutex_
};

// The CSV store of `directory`, loaded now.
Result<std::unique_ptr<Store>> open_csv_store(const std::filesystem::path& directory);

}  // namespace tolvane::leaderboard
