// A snapshot's sealed file, which table replies are sent from with sendfile:
// it holds exactly the snapshot's wire bytes, nobody can change it, and every
// reply of the snapshot shares the one file.
#include "leaderboard/table_snapshot.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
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

}  // namespace table_snapshot_test
}  // namespace tolvane::leaderboard
