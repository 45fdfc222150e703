#pragma once
// The kept runs of the embedded store, in a folder beside the CSV file.
//
// Records are appended to one file, "kept-runs.pack", each framed with its
// row's position, its length and a checksum:
//
//   "TKR1"  position (8 bytes)  length (4 bytes)  CRC-32 (4 bytes)  record
//
// (integers little-endian; the CRC-32 covers the position, the length and the
// record). Appending to one file costs one write and one data sync per batch,
// where a file per run cost a file creation each and a sync of the folder.
// Stores written before the pack have one file per run, named by its row's
// position ("00000041.run" is the record of the 42nd row); those are still
// read, and never written again.
//
// A batch's records are durable before the CSV lines that make them count.
// So the pack may hold frames no row stands for: a crash between the two, or a
// batch whose lines could not be written. Such a frame's position is at or past
// the row count when the store is loaded, and it is ignored; a position is only
// handed out again once every batch before it has ended, so the frame of a row
// always comes after any frame left for its position, and the last frame of a
// position is the one that counts. A frame a crash cut short is the last thing
// in the pack and is cut off when the store is loaded.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tolvane::leaderboard {

inline constexpr std::string_view kRunFolderName = "tolvane-runs";
inline constexpr std::string_view kRunPackName = "kept-runs.pack";

class RunArchive {
public:
    explicit RunArchive(std::filesystem::path folder);
    ~RunArchive();
    RunArchive(const RunArchive&) = delete;
    RunArchive& operator=(const RunArchive&) = delete;

    // The folder beside a CSV file: "tolvane-runs" in the CSV file's directory.
    static std::filesystem::path folder_beside(const std::filesystem::path& csv_path);
    // The name of a run's own file in stores from before the pack:
    // "00000041.run" for position 41; wider positions simply take more digits.
    static std::string file_name(std::uint64_t position);
    // The frame of one record, as it is appended to the pack.
    static std::vector<std::uint8_t> frame(std::uint64_t position, std::span<const std::uint8_t> record);

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path pack_path() const { return folder_ / kRunPackName; }

    // Called once when the store is opened, with the number of stored rows:
    // indexes the pack's frames for positions below it, cuts off a frame a
    // crash left unfinished at the end of the pack, and removes the per-run
    // files at or past the row count and temporary files of older versions.
    // Returns how many files were removed.
    Result<std::uint64_t> load(std::uint64_t row_count);

    // Appends the records of positions first, first + 1, ... to the pack and
    // makes them durable (one write, one data sync), creating the folder and
    // the pack on first use. They are not read back until keep() says their
    // rows are durable too. All or nothing: on failure the pack is cut back to
    // its length before the call and the error is returned.
    Status write_batch(std::uint64_t first, std::span<const std::span<const std::uint8_t>> records);
    Status write(std::uint64_t position, std::span<const std::uint8_t> record);

    // The rows of positions first .. first + count - 1 are durable: their
    // records, written by write_batch, are read from now on.
    void keep(std::uint64_t first, std::uint64_t count);
    // Their rows could not be written: their records are never read (their
    // frames stay behind in the pack, past the rows, as after a crash).
    void forget(std::uint64_t first, std::uint64_t count);

    // The kept record at `position`, or nothing when there is none (a row
    // stored before runs were kept). An error for a record that exists but
    // cannot be read or no longer matches its checksum. Without a load(), the
    // first read indexes the pack as it stands, changing nothing on disk (for
    // readers beside a store, such as an import).
    Result<std::optional<std::vector<std::uint8_t>>> read(std::uint64_t position) const;

private:
    struct Location {
        static constexpr std::uint64_t kNone = ~std::uint64_t{0};
        std::uint64_t offset = kNone;  // of the record, past its frame's header
        std::uint32_t length = 0;
        std::uint32_t crc = 0;
    };
    // Reads the pack's frames into index_ (positions below `row_count`).
    // Returns the length of the pack's valid part; a tail past it is a cut
    // frame. Called with index_mutex_ held.
    Result<std::uint64_t> scan(std::uint64_t row_count) const;
    Status ensure_folder();
    Status open_pack();
    Result<std::uint64_t> remove_old_orphans(std::uint64_t row_count);

    std::filesystem::path folder_;

    std::mutex write_mutex_;  // one write_batch at a time
    int pack_fd_ = -1;        // opened by the first write_batch; closed after a failure

    mutable std::mutex index_mutex_;
    mutable bool indexed_ = false;
    mutable std::vector<Location> index_;         // by position; kNone where the pack has no record
    std::map<std::uint64_t, Location> written_;   // by position: written, waiting for keep or forget
};

}  // namespace tolvane::leaderboard
