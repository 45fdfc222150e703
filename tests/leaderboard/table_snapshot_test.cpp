// A snapshot's sealed file, which table replies are sent from with sendfile:
// it holds exactly the snapshot's wire bytes, nobody can change it, and every
// reply of the snapshot shares the one file.
#include "leaderboard/table_snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

namespace tolvane::leaderboard {
namespace table_snapshot_test {

using Bytes = std::vector<std::uint8_t>;

Bytes read_whole(int fd, std::size_t size) {
    Bytes out(size + 1);  // one more, to see that nothing follows
    std::size_t got = 0;
    for (ssize_t n; got < out.size() && (n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got))) > 0;)
        got += static_cast<std::size_t>(n);
    out.resize(got);
    return out;
}

TEST(TableSnapshot, SealedFileHoldsTheWireBytesAndCannotBeChanged) {
    ChunkedTableBuilder builder;
    // Enough rows for several chunks, so the file is written from many pieces.
    for (std::uint64_t i = 0; i < 20'000; ++i)
        builder.add({name_from_ascii("ABC"), static_cast<std::int32_t>(i), i % 3 ? std::optional<std::uint64_t>(i) : std::nullopt, 40 + i}, i);
    const TableSnapshot table = builder.publish();
    ASSERT_GT(table->chunks().size(), 2u);
    ASSERT_LE(table->size(), ChunkedTable::kSealedFileMaxBytes);

    const int fd = table->sealed_file();
    ASSERT_GE(fd, 0) << "memfd_create or sealing failed";
    EXPECT_EQ(table->sealed_file(), fd);  // made once, shared by every reply
    EXPECT_EQ(read_whole(fd, table->size()), table->bytes());

    const int seals = ::fcntl(fd, F_GET_SEALS);
    for (const int seal : {F_SEAL_WRITE, F_SEAL_GROW, F_SEAL_SHRINK, F_SEAL_SEAL}) EXPECT_TRUE(seals & seal) << seal;
    const std::uint8_t byte = 7;
    EXPECT_EQ(::pwrite(fd, &byte, 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::ftruncate(fd, 0), 0);
    EXPECT_EQ(read_whole(fd, table->size()), table->bytes());
}

TEST(TableSnapshot, EmptyTableHasItsOneByteAndTablesOverTheCapHaveNoFile) {
    const ChunkedTable empty;
    ASSERT_GE(empty.sealed_file(), 0);
    EXPECT_EQ(read_whole(empty.sealed_file(), 1), Bytes{0x00});

    const ChunkedTable huge(0, {std::make_shared<const Bytes>(ChunkedTable::kSealedFileMaxBytes, 0x5A)});
    EXPECT_EQ(huge.sealed_file(), -1);  // its replies gather the chunks instead
}

LeaderboardEntry row(std::uint64_t i) {
    const char name[4] = {char('A' + i % 26), char('A' + i / 26 % 26), char('0' + i % 10), 0};
    return {name_from_ascii(name), static_cast<std::int32_t>(i % 700), i % 3 ? std::optional<std::uint64_t>(i * 13) : std::nullopt,
            100 + i};
}

// The wire bytes of rows 0 .. count-1, put together row by row.
Bytes expected_bytes(std::uint64_t count) {
    Bytes out;
    world::codec::write_compact(out, count);
    for (std::uint64_t i = 0; i < count; ++i) encode_entry(out, row(i));
    return out;
}

// A compact builder (one seed's rows) is published between changes, as often
// as after every row; each snapshot holds exactly the rows added before it,
// whatever is added later, and the pieces it is held in stay few.
TEST(TableSnapshot, CompactBuilderSnapshotsKeepTheirRowsAndStayInFewPieces) {
    // Every row's wire bytes, put together once: a snapshot of `count` rows
    // must hold the count and then exactly entries[0, ends[count]), and each
    // of its pieces must start and end where a row does. (Encoding the rows
    // afresh for each of the thousand snapshots would make this test spend
    // its time re-encoding rows rather than looking at snapshots.)
    constexpr std::uint64_t kRows = 30'000 + 50;
    Bytes entries;
    std::vector<std::size_t> ends{0};
    std::vector<bool> row_starts_at(1, true);
    std::vector<std::uint64_t> all_ids;
    for (std::uint64_t i = 0; i < kRows; ++i) {
        encode_entry(entries, row(i));
        ends.push_back(entries.size());
        row_starts_at.resize(entries.size() + 1, false);
        row_starts_at[entries.size()] = true;
        all_ids.push_back(1000 + i);
    }
    ASSERT_EQ(expected_bytes(3), [&] {  // the pieces above are the rows' wire bytes
        Bytes three;
        world::codec::write_compact(three, 3);
        three.insert(three.end(), entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(ends[3]));
        return three;
    }());

    ChunkedTableBuilder builder = ChunkedTableBuilder::compact();
    std::vector<TableSnapshot> snapshots;
    std::uint64_t added = 0;
    // Published after 1, 2, 3, ... rows in turn, then after every row.
    for (std::uint64_t gap = 1; added < 30'000; gap = gap < 50 ? gap + 1 : 1) {
        for (std::uint64_t i = 0; i < gap; ++i) builder.add(row(added), 1000 + added), ++added;
        snapshots.push_back(builder.publish());
    }
    ASSERT_LE(added, kRows);
    ASSERT_GT(snapshots.back()->size(), 4 * ChunkedTableBuilder::kChunkBytes);
    for (const TableSnapshot& snapshot : snapshots) {
        const std::uint64_t count = snapshot->entry_count();
        Bytes prefix;
        world::codec::write_compact(prefix, count);
        const Bytes bytes = snapshot->bytes();
        ASSERT_EQ(bytes.size(), prefix.size() + ends[count]) << count;
        ASSERT_EQ(std::memcmp(bytes.data(), prefix.data(), prefix.size()), 0) << count;
        ASSERT_EQ(std::memcmp(bytes.data() + prefix.size(), entries.data(), ends[count]), 0) << count;
        const std::vector<std::uint64_t> ids = snapshot->ids();
        ASSERT_EQ(ids.size(), count);
        ASSERT_TRUE(std::equal(ids.begin(), ids.end(), all_ids.begin())) << count;
        // Two pieces side by side either fill more than a whole chunk or the
        // second is less than half the first: two per chunk's worth of rows,
        // and a few more that halve in size from one to the next.
        const std::size_t whole = snapshot->size() / ChunkedTableBuilder::kChunkBytes + 1;
        EXPECT_LE(snapshot->chunks().size(), 2 * whole + 16) << count;
        EXPECT_LE(snapshot->id_chunks().size(), 2 * (count / ChunkedTableBuilder::kIdsPerChunk + 1) + 14) << count;
        std::size_t at = 0;
        for (const ChunkedTable::Chunk& chunk : snapshot->chunks()) {
            EXPECT_LE(chunk->size(), ChunkedTableBuilder::kChunkBytes);
            at += chunk->size();
            ASSERT_TRUE(at <= ends[count] && row_starts_at[at]) << "a piece ends inside a row, " << count;  // whole rows only
        }
        EXPECT_EQ(at, ends[count]);
    }
}

TEST(TableSnapshot, CompactBuilderHandsItsRowsToTheSnapshotWithoutCopying) {
    ChunkedTableBuilder builder = ChunkedTableBuilder::compact();
    for (std::uint64_t i = 0; i < 100; ++i) builder.add(row(i), i);
    const TableSnapshot first = builder.publish();
    ASSERT_EQ(first->chunks().size(), 1u);
    // Nothing added: the next snapshot is the same pieces.
    const TableSnapshot again = builder.publish();
    ASSERT_EQ(again->chunks().size(), 1u);
    EXPECT_EQ(again->chunks()[0], first->chunks()[0]);
    EXPECT_EQ(again->id_chunks()[0], first->id_chunks()[0]);
    // One row more: the hundred rows stay shared, the new one is a piece of its own.
    builder.add(row(100), 100);
    const TableSnapshot more = builder.publish();
    ASSERT_EQ(more->chunks().size(), 2u);
    EXPECT_EQ(more->chunks()[0], first->chunks()[0]);
    EXPECT_EQ(more->id_chunks()[0], first->id_chunks()[0]);
    EXPECT_EQ(more->bytes(), expected_bytes(101));
    EXPECT_EQ(first->bytes(), expected_bytes(100));
}

}  // namespace table_snapshot_test
}  // namespace tolvane::leaderboard
