#include "leaderboard/table_snapshot.hpp"

#include <algorithm>

namespace tolvane::leaderboard {

ChunkedTable::ChunkedTable(std::uint64_t entry_count, std::vector<Chunk> chunks)
    : entry_count_(entry_count), chunks_(std::move(chunks)) {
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

std::vector<std::uint8_t> ChunkedTable::bytes() const {
    std::vector<std::uint8_t> out;
    out.reserve(size_);
    out.insert(out.end(), prefix_, prefix_ + prefix_size_);
    for (const Chunk& chunk : chunks_) out.insert(out.end(), chunk->begin(), chunk->end());
    return out;
}

void ChunkedTableBuilder::add(const LeaderboardEntry& entry) {
    const std::size_t before = tail_.size();
    if (tail_.capacity() == 0) tail_.reserve(kChunkBytes);
    encode_entry(tail_, entry);
    if (tail_.size() > kChunkBytes && before > 0) {
        // The entry does not fit: the chunk is closed without it, and it opens the next.
        std::vector<std::uint8_t> next(tail_.begin() + static_cast<std::ptrdiff_t>(before), tail_.end());
        tail_.resize(before);
        full_.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::move(tail_)));
        tail_ = std::move(next);
        tail_.reserve(kChunkBytes);
    }
    ++count_;
}

TableSnapshot ChunkedTableBuilder::publish() {
    // Shares the full chunks and copies only the tail, which later rows still
    // grow. (Copying the list of chunk pointers is a pointer per 64 KiB.)
    std::vector<ChunkedTable::Chunk> chunks;
    chunks.reserve(full_.size() + 1);
    chunks = full_;
    if (!tail_.empty()) chunks.push_back(std::make_shared<const std::vector<std::uint8_t>>(tail_));
    return std::make_shared<const ChunkedTable>(count_, std::move(chunks));
}

}  // namespace tolvane::leaderboard
