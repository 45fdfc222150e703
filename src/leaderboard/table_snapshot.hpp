#pragma once
// The table's wire bytes as one immutable value that many readers share: the
// entry count, then the entries in stored order, held in chunks that never
// change once published. A new row copies at most the last, partly filled
// chunk; every full chunk is shared by all the snapshots that hold it, so
// publishing costs the same however long the table is, and a reply sends the
// pieces as they are (scatter-gather) without joining them.
//
// Beside the wire bytes a snapshot holds each row's id: the stable name the
// store gave the run when it accepted it, which never changes or comes back
// when other rows are removed. Ids are kept in chunks too, shared the same way.
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "leaderboard/entry.hpp"

namespace tolvane::leaderboard {

class ChunkedTable {
public:
    using Chunk = std::shared_ptr<const std::vector<std::uint8_t>>;
    using IdChunk = std::shared_ptr<const std::vector<std::uint64_t>>;

    ChunkedTable() = default;  // the empty table
    ChunkedTable(std::uint64_t entry_count, std::vector<Chunk> chunks, std::vector<IdChunk> id_chunks = {});

    std::uint64_t entry_count() const { return entry_count_; }
    // Wire bytes in all.
    std::size_t size() const { return size_; }
    // The count's compact encoding, the first piece on the wire.
    std::span<const std::uint8_t> count_bytes() const { return {prefix_, prefix_size_}; }
    // Whole entries each (none is split between two chunks).
    const std::vector<Chunk>& chunks() const { return chunks_; }
    // The rows' ids in stored order, in pieces of any length.
    const std::vector<IdChunk>& id_chunks() const { return id_chunks_; }
    // Every row's id in stored order, in one piece (a copy).
    std::vector<std::uint64_t> ids() const;

    // Points `out` at the wire bytes from `offset` on, piece by piece; returns
    // how many entries of `out` it filled (0 when nothing is left).
    std::size_t gather(std::size_t offset, std::span<iovec> out) const;
    // The wire bytes in one piece (a copy: for tests and tools, not replies).
    std::vector<std::uint8_t> bytes() const;

    // The wire bytes in a sealed memory file (no write, grow or shrink is
    // possible any more), made on the first call and shared by every reply of
    // this snapshot: a reply sends from it with sendfile(2), and the kernel
    // hands its pages to the socket instead of copying them from this
    // process. Only for tables up to kSealedFileMaxBytes, as each snapshot
    // makes its own copy; -1 for larger ones or when the system refuses.
    static constexpr std::size_t kSealedFileMaxBytes = 4 * 1024 * 1024;
    int sealed_file() const;

    ~ChunkedTable();
    ChunkedTable(const ChunkedTable&) = delete;
    ChunkedTable& operator=(const ChunkedTable&) = delete;

private:
    std::uint64_t entry_count_ = 0;
    std::uint8_t prefix_[10] = {0};
    std::size_t prefix_size_ = 1;
    std::size_t size_ = 1;
    std::vector<Chunk> chunks_;
    std::vector<IdChunk> id_chunks_;
    mutable std::once_flag sealed_once_;
    mutable int sealed_fd_ = -1;
};

// Never changed once published; a new snapshot replaces it.
using TableSnapshot = std::shared_ptr<const ChunkedTable>;

// The writer's side: appends entries and publishes snapshots. Not thread-safe;
// its owner serialises the calls.
class ChunkedTableBuilder {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    static constexpr std::size_t kIdsPerChunk = 8 * 1024;

    ChunkedTableBuilder() = default;
    // A builder for one of many small tables (one seed's rows, say): it
    // reserves no whole chunk up front, so a table of one row costs one row,
    // and publishing hands the rows added since over to the snapshot as a
    // chunk of their own instead of copying them.
    static ChunkedTableBuilder compact();

    void add(const LeaderboardEntry& entry, std::uint64_t id);
    // A builder holding the rows of `table` for which keep(id, entry) says
    // so, in their order (for removals, which are rare: it decodes the table).
    static ChunkedTableBuilder filtered(const ChunkedTable& table,
                                        const std::function<bool(std::uint64_t, const LeaderboardEntry&)>& keep,
                                        bool compact = false);
    std::uint64_t entry_count() const { return count_; }
    // A snapshot of everything added so far.
    TableSnapshot publish();

private:
    // Closes the tail (rows and ids) as chunks of their own, joining small ones.
    void hand_over_tail();

    bool compact_ = false;
    std::uint64_t count_ = 0;
    std::vector<ChunkedTable::Chunk> full_;
    std::vector<std::uint8_t> tail_;
    std::vector<ChunkedTable::IdChunk> full_ids_;
    std::vector<std::uint64_t> tail_ids_;
};

}  // namespace tolvane::leaderboard
