#pragma once
// The records file of the embedded store: one append-only file beside the CSV
// file that keeps every accepted run's record under the run's id, together
// with what ties it to its CSV line, and the operator's removals.
//
// The file is a header ("TVRECS1\n") and frames back to back:
//
//   "TvF1"  payload length (4 bytes)  CRC-32 (4 bytes)  payload
//
// (integers little-endian; the CRC-32 covers the length field and the
// payload). The payload's first byte is its kind:
//
//   'R' run      id (8 bytes), the row's entry (table encoding), the record
//   'B' row      id, the row's entry: a row without a kept record (a row from
//                before runs were kept, or one added to the CSV file by hand)
//   'D' removal  id: the operator took that run off the table; its CSV line
//                stays in the file and is no longer shown
//   'W' withdrawal  ids, 8 bytes each: frames no CSV line stands for (a batch
//                whose lines never reached the CSV file, or a line taken out
//                of it by hand); they never bind to a row again
//   'T' accepted  the time the runs were accepted (milliseconds since
//                1970-01-01 UTC, 8 bytes, signed), then their ids, 8 bytes
//                each; written in the same append as the runs' own frames, so
//                a run and its time are durable together. A run without one
//                (stored before times were kept) has no known time.
//
// A reader that does not know a kind takes its frame for damage: it skips
// it (or cuts it off when it is the last frame) and keeps every other frame.
// That is why the time has a frame of its own instead of a new kind of run
// frame: a reader from before 'T' loses only the times, never a run.
//
// A run's frame is durable before its CSV line is written, so the lines of
// the CSV file are matched to frames by their four fields (see
// row_binding.hpp), never by their position: editing the CSV file cannot
// give one row another row's record.
//
// Loading cuts a tail a crash left unfinished; a damaged frame in the middle
// is skipped (the reader looks for the next frame's magic and checksum), so
// damage costs only the frames it touches.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/run_key.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

inline constexpr std::string_view kRecordsFileName = "tolvane-records.bin";

// The CRC-32 (the common reflected polynomial 0xEDB88320), continued from `crc`.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

enum class FrameKind : std::uint8_t { Run = 'R', Row = 'B', Removal = 'D', Withdrawal = 'W', Accepted = 'T' };

// The frames as they are appended.
std::vector<std::uint8_t> run_frame(std::uint64_t id, const LeaderboardEntry& entry,
                                    std::span<const std::uint8_t> record);
std::vector<std::uint8_t> row_frame(std::uint64_t id, const LeaderboardEntry& entry);
std::vector<std::uint8_t> removal_frame(std::uint64_t id);
// Several frames when the ids are many (each frame stays well below the
// longest frame a reader accepts).
std::vector<std::uint8_t> withdrawal_frames(std::span<const std::uint64_t> ids);
// The time the runs with these ids were accepted (milliseconds since
// 1970-01-01 UTC); several frames when the ids are many, none when there are
// no ids.
std::vector<std::uint8_t> accepted_frames(std::int64_t unix_ms, std::span<const std::uint64_t> ids);

// One valid frame found by a scan (the record itself is not read).
struct ScannedFrame {
    FrameKind kind = FrameKind::Run;
    std::uint64_t offset = 0;  // of the frame in the file
    std::uint32_t size = 0;    // of the whole frame
    std::uint64_t id = 0;      // runs, rows and removals
    LeaderboardEntry entry;    // runs and rows
    std::uint64_t record_size = 0;  // runs
    std::optional<RunKey> key;      // runs whose record reads as one (seed tables, copy check)
    std::vector<std::uint64_t> ids;  // withdrawals and accepted times
    std::int64_t unix_ms = 0;        // accepted times
};

struct RecordsScan {
    std::vector<ScannedFrame> frames;  // in file order
    std::uint64_t valid_end = 0;       // where the last valid frame ends (at least the header)
    std::uint64_t file_size = 0;
    std::uint64_t skipped_bytes = 0;   // damaged bytes between valid frames
};

// Decodes a frame held whole in memory; nothing when it is not one valid frame.
std::optional<ScannedFrame> decode_frame(std::span<const std::uint8_t> frame);

class RecordsFile {
public:
    // Opens an existing records file; the path must be a regular file. Every
    // opener holds a lock on it, shared by default: an exclusive opener (a
    // tool that edits a stopped server's store) is refused while anyone else
    // has the file open, and keeps everyone else out.
    enum class Lock { Shared, Exclusive };
    static Result<std::unique_ptr<RecordsFile>> open(std::filesystem::path path, bool writable,
                                                     Lock lock = Lock::Shared);
    // Creates the file with the header and then the frames `next` gives, a
    // piece at a time, until it gives nothing; crash-safely (a temporary
    // file, synced, renamed into place, the folder synced). Fails when the
    // file exists.
    using FrameSource = std::function<std::optional<std::vector<std::uint8_t>>()>;
    static Status create(const std::filesystem::path& path, const FrameSource& next);
    static Status create(const std::filesystem::path& path, std::span<const std::uint8_t> frames);

    ~RecordsFile();
    RecordsFile(const RecordsFile&) = delete;
    RecordsFile& operator=(const RecordsFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Reads every frame. Changes nothing.
    Result<RecordsScan> scan() const;
    // Cuts the file at `valid_end` (a tail a crash left unfinished). Writable only.
    Status cut(std::uint64_t valid_end);

    // Appends the frames and makes them durable (one write, one data sync).
    // Returns the offset of the first appended byte. All or nothing: on
    // failure the file is cut back to its old length.
    Result<std::uint64_t> append(std::span<const std::uint8_t> frames);

    // The whole frame at `offset` of `size` bytes, checked against its
    // checksum. Safe from any thread, alongside appends.
    Result<ScannedFrame> read_frame(std::uint64_t offset, std::uint32_t size,
                                    std::vector<std::uint8_t>* record = nullptr) const;

private:
    RecordsFile(std::filesystem::path path, int fd, bool writable, std::uint64_t size);

    std::filesystem::path path_;
    int fd_ = -1;
    bool writable_ = false;
    std::mutex write_mutex_;
    std::uint64_t size_ = 0;       // where the next frame goes
    std::uint64_t allocated_ = 0;  // the file's length: zeros past size_
};

}  // namespace tolvane::leaderboard
