/*
 * Runs TableStore against real files in a directory of its own for each test, checking what it
 * loads, what it appends and what a reopened store finds. The short tests use append(), while the
 * batch tests split the work into prepare(), which hands out ids, and finish() or
 * finish_together(), which write the lines and let the rows into the table. Write failures are
 * real ones, made by a directory in the file's place or a limit on file size, so the order of
 * opening the store and blocking or freeing the path matters.
 */
#include "leaderboard/table_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace table_store_test {

using testing::TestDirectory;

// The name is taken as a reference to an array of four chars, so only a literal of three
// characters and its closing zero compiles.
LeaderboardEntry entry(const char (&name)[4], std::int32_t treasure, std::optional<std::uint64_t> rounds,
                       std::uint64_t size) {
    return {name_from_ascii(name), treasure, rounds, size};
}

// Stores are locals of the test bodies, so they are gone before the fixture's directory is.
// Nothing is opened here in advance, because several tests must put a file in place first.
class TableStoreTest : public ::testing::Test {
protected:
    std::filesystem::path csv() const { return directory.path() / kTableFileName; }
    // An error counts as a test failure here and gives a null pointer, so a test that expects
    // opening to fail calls TableStore::open itself.
    std::unique_ptr<TableStore> open() const {
        auto store = TableStore::open(csv());
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(store).value() : nullptr;
    }
    // Appends a batch of one run with no bytes, whatever size the entry states. The span points at
    // the local run, which lives until append() has returned.
    static Status append(TableStore& store, const LeaderboardEntry& entry) {
        const AcceptedRun run{entry, {}};
        return store.append(std::span(&run, 1));
    }
    static std::vector<std::uint8_t> snapshot(const TableStore& store) { return store.table()->bytes(); }
    TestDirectory directory;
};

TEST_F(TableStoreTest, WithoutAFileTheTableIsEmptyAndNoFileIsMade) {
    auto store = open();
    EXPECT_EQ(snapshot(*store), std::vector<std::uint8_t>{0x00});
    EXPECT_FALSE(directory.exists(kTableFileName));
}

TEST_F(TableStoreTest, SnapshotIsTheTableEncodingOfTheLoadedAndAppendedEntries) {
    // Three kinds of line at once: one ending in CR LF, one that is no entry and is passed over,
    // and a last one without a line feed. Two rows load, and the appended one makes the count 3.
    directory.write(kTableFileName, "ABC,150,4321,812\r\nbad line\nZ9Q,0,DEAD,40");
    auto store = open();
    const auto added = entry("NEW", -3, 9, 300);
    ASSERT_TRUE(append(*store, added));
    const std::vector<LeaderboardEntry> expected = {entry("ABC", 150, 4321, 812), entry("Z9Q", 0, std::nullopt, 40),
                                                    added};
    EXPECT_EQ(snapshot(*store), encode_table(expected));
    EXPECT_EQ(store->entry_count(), 3u);
}

TEST_F(TableStoreTest, LargeTableSnapshotIsWholeAcrossStorageChunks) {
    // Well over a megabyte of encoded entries, of varying lengths.
    std::vector<LeaderboardEntry> expected;
    std::string text;
    for (std::int32_t i = 0; i < 150'000; ++i) {
        // Row 28, for example, is C8B with treasure 28, 28000 rounds and size 28; row 27 is B7B
        // with treasure -27 and no rounds, as 27 divides by 3. Signs, digits and missing rounds
        // vary the encoded length, so rows do not line up with any fixed chunk size.
        const char name[4] = {char('A' + i % 26), char('0' + i % 10), char('A' + i / 26 % 26), 0};
        std::optional<std::uint64_t> rounds;
        if (i % 3 != 0) rounds = static_cast<std::uint64_t>(i) * 1000;
        expected.push_back({name_from_ascii(name), i % 2 ? -i : i, rounds, static_cast<std::uint64_t>(i % 70'000)});
        text += csv_line(expected.back());
    }
    directory.write(kTableFileName, text);
    auto store = open();
    const auto added = entry("END", 1, 2, 3);
    ASSERT_TRUE(append(*store, added));
    expected.push_back(added);
    EXPECT_EQ(snapshot(*store), encode_table(expected));
}

TEST_F(TableStoreTest, AppendWritesOneLineAfterAFileWithoutFinalLineFeed) {
    directory.write(kTableFileName, "Z9Q,0,DEAD,40");
    {
        auto store = open();
        ASSERT_TRUE(append(*store, entry("ABC", 150, 4321, 812)));
        ASSERT_TRUE(append(*store, entry("DEF", 1, std::nullopt, 2)));
    }
    // The first append has to end the old last line before writing its own, and the second must
    // not add another line feed, or an empty line would appear between ABC and DEF.
    EXPECT_EQ(directory.read(kTableFileName), "Z9Q,0,DEAD,40\nABC,150,4321,812\nDEF,1,DEAD,2\n");
    auto reloaded = open();
    EXPECT_EQ(reloaded->entry_count(), 3u);
}

TEST_F(TableStoreTest, AppendCreatesTheFile) {
    auto store = open();
    ASSERT_TRUE(append(*store, entry("ABC", 150, 4321, 812)));
    EXPECT_EQ(directory.read(kTableFileName), "ABC,150,4321,812\n");
}

TEST_F(TableStoreTest, FailedAppendAddsNothing) {
    // A directory where the file should be: every open for appending fails.
    auto store = open();
    // The directory is made only after open(), since a store whose path is already a directory
    // does not open at all.
    std::filesystem::create_directory(csv());
    auto appended = append(*store, entry("ABC", 150, 4321, 812));
    EXPECT_FALSE(appended);
    EXPECT_EQ(snapshot(*store), std::vector<std::uint8_t>{0x00});
}

}  // namespace table_store_test
}  // namespace tolvane::leaderboard

#include <signal.h>
#include <sys/resource.h>

namespace tolvane::leaderboard {
namespace table_store_test {

TEST_F(TableStoreTest, LastLineWithoutItsEndReadsTheSameAfterAnAppend) {
    // In the second case the line feed put in by the append turns the lone CR into a CR LF ending.
    // The row must read as size 40 both before that and after it.
    for (const char* last : {"Z9Q,0,DEAD,40", "Z9Q,0,DEAD,40\r"}) {
        SCOPED_TRACE(last);
        directory.write(kTableFileName, std::string("ABC,1,2,3\n") + last);
        auto store = open();
        ASSERT_TRUE(append(*store, entry("NEW", 5, 6, 7)));
        const std::vector<LeaderboardEntry> expected = {entry("ABC", 1, 2, 3), entry("Z9Q", 0, std::nullopt, 40),
                                                        entry("NEW", 5, 6, 7)};
        EXPECT_EQ(snapshot(*store), encode_table(expected));
        // The second store is a temporary that reads the file afresh while the first is still
        // open; it lives until the end of this statement.
        EXPECT_EQ(snapshot(*open()), encode_table(expected));  // after a restart
    }
}

TEST_F(TableStoreTest, ABatchIsOneAppendAndAFailedOneLeavesFileAndTableAsTheyWere) {
    directory.write(kTableFileName, "OLD,1,2,3\n");
    auto store = open();
    // The lines take 10, 13 and 10 bytes, 33 together, after the 10 bytes already in the file.
    // With room for 20 more, a write would end after "BBB,4,DEAD", inside the second line, so
    // undoing it means cutting off a whole line and a piece of another.
    const std::vector<AcceptedRun> batch = {{entry("AAA", 1, 2, 3), {}},
                                            {entry("BBB", 4, std::nullopt, 5), {}},
                                            {entry("CCC", 6, 7, 8), {}}};
    {
        // The file may grow by 20 bytes only: the batch's write stops part way.
        struct FileSizeLimit {
            rlimit saved{};
            void (*handler)(int) = SIG_DFL;
            FileSizeLimit() {
                ::getrlimit(RLIMIT_FSIZE, &saved);
                // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it
                // lets the write fail with an error that the store can report.
                handler = ::signal(SIGXFSZ, SIG_IGN);
                // Only the soft limit is lowered. The hard limit stays as it was, because an
                // unprivileged process could not raise it again in the destructor.
                const rlimit limit{30, saved.rlim_max};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            // Both settings belong to the whole process, so they are put back before the retry
            // below and before other tests run.
            ~FileSizeLimit() {
                ::setrlimit(RLIMIT_FSIZE, &saved);
                ::signal(SIGXFSZ, handler);
            }
        } limit;
        EXPECT_FALSE(store->append(batch));
    }
    EXPECT_EQ(directory.read(kTableFileName), "OLD,1,2,3\n");
    EXPECT_EQ(snapshot(*store), encode_table(std::vector{entry("OLD", 1, 2, 3)}));

    // The same batch goes through the same store again, so a failed append must leave the store
    // usable and no trace of its first line.
    ASSERT_TRUE(store->append(batch));
    EXPECT_EQ(directory.read(kTableFileName), "OLD,1,2,3\nAAA,1,2,3\nBBB,4,DEAD,5\nCCC,6,7,8\n");
    EXPECT_EQ(store->entry_count(), 4u);
}

// A server overlaps the records of one batch with the lines of the batch
// before: batches prepared while others wait for their lines go behind them.
// A batch whose lines fail is withdrawn and its ids are never given again; the
// batches behind it are stored as usual.
TEST_F(TableStoreTest, BatchesPreparedAheadLandInOrderAndAFailedOneIsWithdrawn) {
    const std::vector<std::uint8_t> bytes_a = {1, 2, 3}, bytes_b = {4, 5}, bytes_c = {6};
    const AcceptedRun a{entry("AAA", 1, 2, bytes_a.size()), bytes_a};
    const AcceptedRun b{entry("BBB", 3, std::nullopt, bytes_b.size()), bytes_b};
    const AcceptedRun c{entry("CCC", 5, 6, bytes_c.size()), bytes_c};

    {
        auto store = open();
        auto first = store->prepare(std::span(&a, 1));
        auto second = store->prepare(std::span(&b, 1));
        ASSERT_TRUE(first && second);
        // Ids are given out by prepare(), before any line is written: the second batch already has
        // 1 while the first is still unfinished.
        EXPECT_EQ(first.value().first, 0u);
        EXPECT_EQ(second.value().first, 1u);
        ASSERT_TRUE(store->finish(first.value(), std::span(&a, 1)));
        ASSERT_TRUE(store->finish(second.value(), std::span(&b, 1)));
        EXPECT_EQ(directory.read(kTableFileName), "AAA,1,2,3\nBBB,3,DEAD,2\n");
        EXPECT_EQ(store->kept_run(a.entry), bytes_a);
        EXPECT_EQ(store->kept_run(b.entry), bytes_b);
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 1}));
    }

    // With the lines and the records both removed, the next store counts its ids from 0 again: the
    // failing batch gets 0 and the one behind it 1.
    std::filesystem::remove(csv());
    std::filesystem::remove(directory.path() / kRecordsFileName);
    {
        auto store = open();
        auto failing = store->prepare(std::span(&a, 1));
        auto behind = store->prepare(std::span(&b, 1));
        ASSERT_TRUE(failing && behind);
        // A folder where the file should be: the first batch's lines cannot be written.
        std::filesystem::create_directory(csv());
        EXPECT_FALSE(store->finish(failing.value(), std::span(&a, 1)));
        // The path is freed between the two calls, so only the first batch meets the folder and
        // the second can create the file.
        std::filesystem::remove(csv());
        ASSERT_TRUE(store->finish(behind.value(), std::span(&b, 1)));
        EXPECT_EQ(directory.read(kTableFileName), "BBB,3,DEAD,2\n");
        EXPECT_EQ(store->kept_run(a.entry), std::nullopt);
        EXPECT_EQ(store->kept_run(b.entry), bytes_b);

        // The failed batch's id stays used; an equal run later gets its own.
        auto next = store->prepare(std::span(&c, 1));
        ASSERT_TRUE(next);
        EXPECT_EQ(next.value().first, 2u);
        ASSERT_TRUE(store->finish(next.value(), std::span(&c, 1)));
        const std::vector<std::uint8_t> other_a = {9, 9, 9};
        // Same entry as the withdrawn run but other bytes of the same length, so the CSV line
        // alone cannot tell the two apart and kept_run() shows which record is bound to it.
        const AcceptedRun a_again{a.entry, other_a};
        ASSERT_TRUE(store->append(std::span(&a_again, 1)));
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{1, 2, 3}));
    }
    // After a restart the withdrawn frame of the failed batch binds to nothing:
    // the line written later keeps its own record.
    auto store = open();
    EXPECT_EQ(directory.read(kTableFileName), "BBB,3,DEAD,2\nCCC,5,6,1\nAAA,1,2,3\n");
    // The lines carry no ids, and counting them would give 0, 1, 2. Getting 1, 2, 3 shows that the
    // ids come back from the records, with the withdrawn 0 left out.
    EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(store->kept_run(a.entry), (std::vector<std::uint8_t>{9, 9, 9}));
    EXPECT_EQ(store->kept_run(c.entry), bytes_c);
}

// Batches prepared while the lines of an earlier one were on their way to
// the disk are finished together: stored in order, or (when their lines
// cannot be written) withdrawn together.
TEST_F(TableStoreTest, BatchesFinishedTogetherLandInOrderOrAreWithdrawnTogether) {
    const std::vector<std::uint8_t> bytes_a = {1, 2, 3}, bytes_b = {4, 5}, bytes_c = {6};
    const AcceptedRun a{entry("AAA", 1, 2, bytes_a.size()), bytes_a};
    const AcceptedRun b{entry("BBB", 3, std::nullopt, bytes_b.size()), bytes_b};
    const AcceptedRun c{entry("CCC", 5, 6, bytes_c.size()), bytes_c};
    const std::vector<std::uint8_t> other_a = {9, 9, 9};
    const AcceptedRun a_again{a.entry, other_a};
    using Runs = std::span<const AcceptedRun>;
    {
        auto store = open();
        // Both batches fail when the lines cannot be written: a folder where
        // the file should be.
        auto failing = store->prepare(std::span(&a, 1));
        auto behind = store->prepare(std::span(&b, 1));
        ASSERT_TRUE(failing && behind);
        std::filesystem::create_directory(csv());
        // The two arrays run side by side: the runs at an index must be those the batch at that
        // index was prepared with.
        const PreparedBatch failing_batches[] = {failing.value(), behind.value()};
        const Runs failing_runs[] = {Runs(&a, 1), Runs(&b, 1)};
        const auto failed = store->finish_together(failing_batches, failing_runs);
        ASSERT_EQ(failed.size(), 2u);
        EXPECT_FALSE(failed[0]);
        EXPECT_FALSE(failed[1]);
        std::filesystem::remove(csv());
        EXPECT_TRUE(store->table()->ids().empty());

        // The failed batches used up ids 0 and 1, so this pair gets 2 and 3 and the batch after it
        // 4. The run b is the very one withdrawn above, and it is still stored as new.
        const AcceptedRun pair[] = {a_again, b};
        auto first = store->prepare(pair);
        auto second = store->prepare(std::span(&c, 1));
        ASSERT_TRUE(first && second);
        const PreparedBatch prepared[] = {first.value(), second.value()};
        const Runs runs[] = {pair, Runs(&c, 1)};
        const auto finished = store->finish_together(prepared, runs);
        ASSERT_EQ(finished.size(), 2u);
        ASSERT_TRUE(finished[0] && finished[1]);
        // Each batch answers with one Admission for each of its runs: two for the pair, one for
        // the single run.
        EXPECT_EQ(finished[0].value(), std::vector(2, Admission::Stored));
        EXPECT_EQ(finished[1].value(), std::vector{Admission::Stored});
        EXPECT_EQ(directory.read(kTableFileName), "AAA,1,2,3\nBBB,3,DEAD,2\nCCC,5,6,1\n");
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{2, 3, 4}));
        EXPECT_EQ(store->kept_run(c.entry), bytes_c);
    }
    // The withdrawn frames bind to nothing after a restart: each line keeps
    // the record it was written with.
    auto store = open();
    EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_EQ(store->kept_run(a.entry), other_a);
    EXPECT_EQ(store->kept_run(b.entry), bytes_b);
}

// Batches handed over together that are not the next ones due (another
// finisher owns a batch between them) are finished each in its own turn.
TEST_F(TableStoreTest, BatchesFinishedTogetherAcrossAnotherFinishersBatchEachWaitTheirTurn) {
    const std::vector<std::uint8_t> bytes = {1};
    const AcceptedRun a{entry("AAA", 1, 2, 1), bytes}, b{entry("BBB", 3, 4, 1), bytes}, c{entry("CCC", 5, 6, 1), bytes};
    auto store = open();
    auto first = store->prepare(std::span(&a, 1));
    auto middle = store->prepare(std::span(&b, 1));
    auto last = store->prepare(std::span(&c, 1));
    ASSERT_TRUE(first && middle && last);
    using Runs = std::span<const AcceptedRun>;
    // This needs a thread of its own: a deferred call would start only at get(), after the
    // finish() of the middle batch, whose turn comes only once the first is done. The captured
    // locals outlive the thread even if an assertion returns early, because the future is
    // destroyed before them and its destructor waits.
    auto together = std::async(std::launch::async, [&] {
        const PreparedBatch prepared[] = {first.value(), last.value()};
        const Runs runs[] = {Runs(&a, 1), Runs(&c, 1)};
        return store->finish_together(prepared, runs);
    });
    ASSERT_TRUE(store->finish(middle.value(), std::span(&b, 1)));
    const auto finished = together.get();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_TRUE(finished[0] && finished[1]);
    EXPECT_EQ(directory.read(kTableFileName), "AAA,1,2,1\nBBB,3,4,1\nCCC,5,6,1\n");
    EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 1, 2}));
}

TEST_F(TableStoreTest, AStoreThatCannotBeReadDoesNotOpen) {
    std::filesystem::create_directory(csv());
    auto store = TableStore::open(csv());
    ASSERT_FALSE(store);
    // The message has to name the file, so that whoever starts the store can see what could not be
    // read.
    EXPECT_NE(store.error().find(kTableFileName), std::string::npos) << store.error();
}

}  // namespace table_store_test
}  // namespace tolvane::leaderboard
