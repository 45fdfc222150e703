#include "leaderboard/table_snapshot.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tolvane::leaderboard {

ChunkedTable::ChunkedTable(std::uint64_t entry_count, std::vector<Chunk> chunks, std::vector<IdChunk> id_chunks)
    : entry_count_(entry_count), chunks_(std::move(chunks)), id_chunks_(std::move(id_chunks)) {
    std::vector<std::uint8_t> prefix;
    world::codec::write_compact(prefix, entry_count);
    prefix_size_ = prefix.size();
    std::copy(prefix.begin(), prefix.end(), prefix_);
    size_ = prefix_size_;
    for (const Chunk& chunk : chunks_) size_ += chunk->size();
}

std::size_t ChunkedTable::gather(std::size_t offset, std::span<iovec> out) const {
    std::size_t filled = 0;
    auto take = [&](const std::uint8_t* data, std::size_t size) {
        if (filled == out.size()) return;
        if (offset >= size) {
            offset -= size;
            return;
        }
        out[filled++] = iovec{const_cast<std::uint8_t*>(data + offset), size - offset};
        offset = 0;
    };
    take(prefix_, prefix_size_);
    for (const Chunk& chunk : chunks_) {
        if (filled == out.size()) break;
        take(chunk->data(), chunk->size());
    }
    return filled;
}

ChunkedTable::~ChunkedTable() {
    if (sealed_fd_ >= 0) ::close(sealed_fd_);
}

int ChunkedTable::sealed_file() const {
    std::call_once(sealed_once_, [this] {
        if (size_ > kSealedFileMaxBytes) return;
        const int fd = ::memfd_create("tolvane-table", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) return;
        std::size_t written = 0;
        while (written < size_) {
            iovec pieces[64];
            const std::size_t count = gather(written, pieces);
            const ssize_t n = ::writev(fd, pieces, static_cast<int>(count));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        if (written != size_ ||
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
            ::close(fd);
            return;
        }
        sealed_fd_ = fd;
    });
    return sealed_fd_;
}

std::vector<std::uint8_t> ChunkedTable::bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(size_);
    out.insert(out.end(), prefix_, prefix_ + prefix_size_);
    for (const Chunk& chunk : chunks_) out.insert(out.end(), chunk->begin(), chunk->end());
    return out;
}

std::vector<std::uint64_t> ChunkedTable::ids() const {
    std::vector<std::uint64_t> out;
    out.reserve(entry_count_);
    for (const IdChunk& chunk : id_chunks_) out.insert(out.end(), chunk->begin(), chunk->end());
    return out;
}

ChunkedTableBuilder ChunkedTableBuilder::compact() {
    ChunkedTableBuilder out;
    out.compact_ = true;
    return out;
}

void ChunkedTableBuilder::add(const LeaderboardEntry& entry, std::uint64_t id) {
    const std::size_t before = tail_.size();
    if (tail_.capacity() == 0 && !compact_) tail_.reserve(kChunkBytes);
    encode_entry(tail_, entry);
    if (tail_.size() > kChunkBytes && before > 0) {
        // The entry does not fit: the chunk is closed without it, and it opens the next.
        std::vector<std::uint8_t> next(tail_.begin() + static_cast<std::ptrdiff_t>(before), tail_.end());
        tail_.resize(before);
        full_.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(tail_)));
        tail_ = std::move(next);
        if (!compact_) tail_.reserve(kChunkBytes);
    }
    if (tail_ids_.capacity() == 0 && !compact_) tail_ids_.reserve(kIdsPerChunk);
    tail_ids_.push_back(id);
    if (tail_ids_.size() == kIdsPerChunk) {
        full_ids_.push_back(std::make_shared<const std::vector<std::uint64_t>>(std::move(tail_ids_)));
        tail_ids_ = {};
    }
    ++count_;
}

ChunkedTableBuilder ChunkedTableBuilder::filtered(
    const ChunkedTable& table, const std::function<bool(std::uint64_t, const LeaderboardEntry&)>& keep,
    bool compact) {
    ChunkedTableBuilder out;
    out.compact_ = compact;
    const std::vector<std::uint64_t> ids = table.ids();
    std::size_t row = 0;
    for (const ChunkedTable::Chunk& chunk : table.chunks()) {
        world::codec::Reader reader(*chunk);
        while (reader.remaining() > 0) {
            auto entry = read_entry(reader);
            if (!entry) return out;  // cannot happen: the builder encoded it
            const std::uint64_t id = row < ids.size() ? ids[row] : 0;
            ++row;
            if (keep(id, entry.value())) out.add(entry.value(), id);
        }
    }
    return out;
}

namespace {

// Joins the last chunk to the one before it while the two fit in `limit` and
// the last is at least half the size of the one before. Chunks handed over by
// a compact builder's snapshots then more than halve in size from one to the
// next below the limit: a table holds a few of them at most, and a row is
// copied again only when the chunk it is in doubles.
template <typename T>
void join_small_chunks(std::vector<std::shared_ptr<const std::vector<T>>>& chunks, std::size_t limit) {
    while (chunks.size() >= 2) {
        const std::vector<T>& before = *chunks[chunks.size() - 2];
        const std::vector<T>& last = *chunks.back();
        if (before.size() + last.size() > limit || 2 * last.size() < before.size()) return;
        std::vector<T> joined;
        joined.reserve(before.size() + last.size());
        joined.insert(joined.end(), before.begin(), before.end());
        joined.insert(joined.end(), last.begin(), last.end());
        chunks.pop_back();
        chunks.back() = std::make_shared<const std::vector<T>>(std::move(joined));
    }
}

}  // namespace

void ChunkedTableBuilder::hand_over_tail() {
    if (!tail_.empty()) {
        full_.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(tail_)));
        tail_ = {};
        join_small_chunks(full_, kChunkBytes);
    }
    if (!tail_ids_.empty()) {
        full_ids_.push_back(std::make_shared<const std::vector<std::uint64_t>>(std::move(tail_ids_)));
        tail_ids_ = {};
        join_small_chunks(full_ids_, kIdsPerChunk);
    }
}

TableSnapshot ChunkedTableBuilder::publish() {
    // A compact builder's tables are published now and then, each after a
    // few changes at most: its tail becomes a chunk of its own, which the
    // snapshot shares instead of copying (and so a snapshot asks for no new
    // memory but its list of chunks).
    if (compact_) hand_over_tail();
    // Shares the full chunks and copies only the tail, which later rows still
    // grow. (Copying the list of chunk pointers is a pointer per 64 KiB.)
    std::vector<ChunkedTable::Chunk> chunks;
    chunks.reserve(full_.size() + 1);
    chunks = full_;
    if (!tail_.empty()) chunks.push_back(std::make_shared<const std::vector<std::uint8_t>>(tail_));
    std::vector<ChunkedTable::IdChunk> ids;
    ids.reserve(full_ids_.size() + 1);
    ids = full_ids_;
    if (!tail_ids_.empty()) ids.push_back(std::make_shared<const std::vector<std::uint64_t>>(tail_ids_));
    return std::make_shared<const ChunkedTable>(count_, std::move(chunks), std::move(ids));
}

}  // namespace tolvane::leaderboard
