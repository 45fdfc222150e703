// The embedded store with its records file: stable ids, removals, lines
// edited by hand, equal rows, the older per-run folder, a crash between a
// batch's frames and its lines, and store paths that are not regular files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "leaderboard/run_archive.hpp"
#include "leaderboard/table_store.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace records_store_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

LeaderboardEntry entry(const char (&name)[4], std::int32_t treasure, std::optional<std::uint64_t> rounds,
                       std::uint64_t size) {
    return {name_from_ascii(name), treasure, rounds, size};
}

// Tests close a store by ending its scope and open it again on the same directory, so that what
// they check afterwards must have come from disk.
class RecordsStoreTest : public ::testing::Test {
protected:
    std::filesystem::path csv() const { return directory.path() / kTableFileName; }
    std::unique_ptr<TableStore> open() const {
        auto store = TableStore::open(csv());
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(store).value() : nullptr;
    }
    // Appends a batch of one. It returns void because ASSERT_TRUE needs that, so a failure ends
    // this helper but not the test that called it.
    static void append(TableStore& store, const LeaderboardEntry& entry, const Bytes& record) {
        const AcceptedRun run{entry, record};
        ASSERT_TRUE(store.append(std::span(&run, 1)));
    }
    // Decodes the table the store serves, not the CSV file. The two differ after a removal: the
    // row is gone here while its line stays in the file.
    static std::vector<LeaderboardEntry> rows(const TableStore& store) {
        auto decoded = decode_table(store.table()->bytes());
        EXPECT_TRUE(decoded);
        return decoded ? decoded.value() : std::vector<LeaderboardEntry>{};
    }
    TestDirectory directory;

    // Each entry's last field equals the length of the record below it (3, 2 and 1), which a run
    // frame needs in order to decode. The missing rounds of b are written as DEAD in the CSV.
    const LeaderboardEntry a = entry("AAA", 1, 2, 3), b = entry("BBB", 4, std::nullopt, 2), c = entry("CCC", 5, 6, 1);
    const Bytes record_a = {1, 2, 3}, record_b = {4, 5}, record_c = {6};
};

TEST_F(RecordsStoreTest, IdsStayWithTheirRunsThroughRemovalsAndRestarts) {
    {
        auto store = open();
        append(*store, a, record_a);
        append(*store, b, record_b);
        append(*store, c, record_c);
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 1, 2}));
        EXPECT_EQ(store->kept_run_by_id(1), record_b);

        auto removed = store->remove(1);
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_TRUE(removed.value());
        EXPECT_EQ(rows(*store), (std::vector{a, c}));
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 2}));
        // A removed run can be reached neither by its id nor by its entry, though its line is
        // still in the CSV.
        EXPECT_EQ(store->kept_run_by_id(1), std::nullopt);
        EXPECT_EQ(store->kept_run(b), std::nullopt);
        EXPECT_EQ(store->kept_run_by_id(2), record_c);
        // Removing it again, or an id never given, removes nothing.
        EXPECT_FALSE(store->remove(1).value());
        EXPECT_FALSE(store->remove(99).value());
    }
    // The CSV line stays as it was written; the removal is kept beside it.
    EXPECT_EQ(directory.read(kTableFileName), "AAA,1,2,3\nBBB,4,DEAD,2\nCCC,5,6,1\n");
    // The CSV still has three lines, so the missing row shows that the removal was read back from
    // the records file.
    auto store = open();
    EXPECT_EQ(rows(*store), (std::vector{a, c}));
    EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(store->kept_run(c), record_c);
    // A new run takes the next id; the removed one is never given again.
    append(*store, b, record_b);
    // Two rows are left, but the next id follows the highest one ever given, 2, and not the row
    // count.
    EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_EQ(store->kept_run(b), record_b);
}

TEST_F(RecordsStoreTest, ALineRemovedByHandLeavesEveryOtherRowItsOwnRecord) {
    {
        auto store = open();
        append(*store, a, record_a);
        append(*store, b, record_b);
        append(*store, c, record_c);
    }
    // Drops the middle line while the store is closed. Matching by position would now hand the
    // second row the record of b.
    directory.write(kTableFileName, "AAA,1,2,3\nCCC,5,6,1\n");
    {
        auto store = open();
        // This open finds no line for frame 1 and withdraws it, which settles what the next open
        // sees.
        EXPECT_EQ(rows(*store), (std::vector{a, c}));
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 2}));
        EXPECT_EQ(store->kept_run(a), record_a);
        EXPECT_EQ(store->kept_run(c), record_c);
    }
    // Put back by hand, the line is a new row without a kept run: the frame
    // its removal left behind stays withdrawn.
    directory.write(kTableFileName, "AAA,1,2,3\nCCC,5,6,1\nBBB,4,DEAD,2\n");
    {
        auto store = open();
        EXPECT_EQ(rows(*store), (std::vector{a, c, b}));
        // The line that came back matches the entry of frame 1 exactly, but that frame is
        // withdrawn, so the row gets the fresh id 3 and no record.
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 2, 3}));
        EXPECT_EQ(store->kept_run(b), std::nullopt);
    }
    // Lines swapped by hand keep their own records too.
    directory.write(kTableFileName, "CCC,5,6,1\nAAA,1,2,3\n");
    auto store = open();
    // Ids come in the order of the lines and belong to the entries, so the swap gives 2 before 0.
    EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{2, 0}));
    EXPECT_EQ(store->kept_run(a), record_a);
    EXPECT_EQ(store->kept_run(c), record_c);
}

TEST_F(RecordsStoreTest, RowsEqualInAllFourFieldsAreToldApartByTheirOccurrence) {
    const Bytes first = {7, 7, 7}, second = {8, 8, 8};
    {
        auto store = open();
        append(*store, a, first);
        append(*store, b, record_b);
        append(*store, a, second);
        // The second argument counts equal rows from zero in table order. The row of b between
        // them does not count, so the third row of the table is occurrence 1 of a.
        EXPECT_EQ(store->kept_run(a, 0), first);
        EXPECT_EQ(store->kept_run(a, 1), second);
        EXPECT_EQ(store->kept_run(a, 2), std::nullopt);
        EXPECT_EQ(store->kept_run(b, 1), std::nullopt);
    }
    auto store = open();
    EXPECT_EQ(store->kept_run(a, 0), first);
    EXPECT_EQ(store->kept_run(a, 1), second);
    // With the first one removed, the second is now the first equal row.
    ASSERT_TRUE(store->remove(0).value());
    // Occurrences are counted over the rows still in the table, so they move up after a removal,
    // while ids do not.
    EXPECT_EQ(store->kept_run(a, 0), second);
    EXPECT_EQ(store->kept_run(a, 1), std::nullopt);
}

TEST_F(RecordsStoreTest, TheOldPerRunFolderIsTakenInOnceAndLeftAsItWas) {
    // Four lines and no records file yet, as a store from the time of the per-run folder would
    // leave them.
    directory.write(kTableFileName, "AAA,1,2,3\nBBB,4,DEAD,2\nCCC,5,6,1\nOLD,9,9,40\n");
    const auto folder = directory.path() / kRunFolderName;
    std::filesystem::create_directory(folder);
    // Files in the old folder are named by the position of their row, counted from zero.
    auto put = [&](std::uint64_t position, const Bytes& bytes) {
        std::ofstream(folder / RunArchive::file_name(position), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    put(0, record_a);
    put(2, Bytes{1, 2, 3, 4});  // not the row's size: not its record
    put(7, Bytes{5});           // past the rows: a crash's leftover
    {
        auto store = open();
        // Every row gets an id, with or without a record in the folder.
        EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 1, 2, 3}));
        EXPECT_EQ(store->kept_run(a), record_a);
        EXPECT_EQ(store->kept_run(b), std::nullopt);
        EXPECT_EQ(store->kept_run(c), std::nullopt);
    }
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename());
    // A directory iterator gives names in no set order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{RunArchive::file_name(0), RunArchive::file_name(2),
                                               RunArchive::file_name(7)}));

    // Taken in once: from now on the records file holds the run, and a new
    // file in the old folder is not looked at.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    // These two bytes are the right size for row 1, so they would be taken in if the folder were
    // read again. The record of a must now come from the records file, since its old file is gone.
    put(1, record_b);
    auto store = open();
    EXPECT_EQ(store->kept_run(a), record_a);
    EXPECT_EQ(store->kept_run(b), std::nullopt);
}

TEST_F(RecordsStoreTest, ABatchWhoseLinesNeverCameLeavesNoRecordForALaterEqualRow) {
    // As long as record_a and stored under an equal entry, so neither the size nor the entry could
    // tell the two runs apart.
    const Bytes never_acknowledged = {0xEE, 0xEE, 0xEE};
    {
        auto store = open();
        append(*store, b, record_b);
        const AcceptedRun lost{a, never_acknowledged};
        // prepare does the first half of an append: it writes the frames and leaves the CSV alone.
        ASSERT_TRUE(store->prepare(std::span(&lost, 1)));
        // Gone before its line, as in a crash: the frame is durable, the line is not.
    }
    {
        auto store = open();
        // The open finds frame 1 without a line and withdraws it before the equal row is appended.
        EXPECT_EQ(rows(*store), std::vector{b});
        append(*store, a, record_a);
    }
    auto store = open();
    EXPECT_EQ(rows(*store), (std::vector{b, a}));
    EXPECT_EQ(store->kept_run(a), record_a);
    // Id 0 is b and id 1 was spent on the lost run, so the run that followed has id 2.
    EXPECT_EQ(store->table()->ids(), (std::vector<std::uint64_t>{0, 2}));
}

TEST_F(RecordsStoreTest, ATornRecordsFileTailIsCutAndTheRowsBeforeItKeepTheirRuns) {
    {
        auto store = open();
        append(*store, a, record_a);
        append(*store, b, record_b);
    }
    const auto records = directory.path() / kRecordsFileName;
    const auto size = std::filesystem::file_size(records);
    {
        std::ofstream out(records, std::ios::binary | std::ios::app);
        // Five bytes, fewer than the twelve of a frame header, so not even the length can be read.
        out << "TvF1\x40";  // the start of a frame a crash cut short
    }
    {
        auto store = open();
        // Equal to the size before the tail was added: the cut removed just the five bytes, and as
        // both rows have their frames, nothing was written in their place.
        EXPECT_EQ(std::filesystem::file_size(records), size);
        EXPECT_EQ(store->kept_run(a), record_a);
        append(*store, c, record_c);
    }
    // Opened once more to show that the frame appended after the cut can be found by a new scan.
    auto store = open();
    EXPECT_EQ(store->kept_run(c), record_c);
    EXPECT_EQ(store->kept_run(b), record_b);
}

using std::chrono::milliseconds;

// Times are kept in whole milliseconds, so a lower bound is rounded down and an upper bound up. A
// run accepted at 10.4 ms between clock readings of 10.2 and 10.6 then fits the range 10 to 11,
// whichever way its own time was rounded.
AcceptedTime now_floor() { return std::chrono::floor<milliseconds>(std::chrono::system_clock::now()); }
AcceptedTime now_ceil() { return std::chrono::ceil<milliseconds>(std::chrono::system_clock::now()); }

TEST_F(RecordsStoreTest, EachRunKeepsTheTimeItWasAcceptedThroughRestarts) {
    std::vector<AcceptedTime> times;
    {
        auto store = open();
        const AcceptedTime before = now_floor();
        append(*store, a, record_a);
        const AcceptedTime between = now_ceil();
        // Two runs of one batch are durable together, and accepted together.
        const AcceptedRun pair[] = {{b, record_b}, {c, record_c}};
        ASSERT_TRUE(store->append(pair));
        const AcceptedTime after = now_ceil();
        const std::vector<Bytes> records{record_a, record_b, record_c};
        // The ids are 0 to 2 in the order of appending, so they also serve as positions in
        // records. The first run has the tighter upper bound, taken before the pair was appended.
        for (const std::uint64_t id : {0, 1, 2}) {
            const auto kept = store->kept_run_and_time(id);
            ASSERT_TRUE(kept) << id;
            EXPECT_EQ(kept->record, records[id]);
            ASSERT_TRUE(kept->accepted) << id;
            EXPECT_LE(before, *kept->accepted);
            EXPECT_LE(*kept->accepted, id == 0 ? between : after);
            times.push_back(*kept->accepted);
        }
        // Not strictly less, because both appends may fall within one millisecond.
        EXPECT_LE(times[0], times[1]);
        EXPECT_EQ(times[1], times[2]);
        ASSERT_TRUE(store->remove(1));
        EXPECT_EQ(store->kept_run_and_time(1), std::nullopt);
    }
    auto store = open();
    // Compared exactly and not by range: the time must be the stored one and not one taken anew at
    // opening.
    EXPECT_EQ(store->kept_run_and_time(0), (KeptRun{record_a, times[0]}));
    EXPECT_EQ(store->kept_run_and_time(1), std::nullopt);
    EXPECT_EQ(store->kept_run_and_time(2), (KeptRun{record_c, times[2]}));
    // The CSV lines are what they always were.
    EXPECT_EQ(directory.read(kTableFileName), "AAA,1,2,3\nBBB,4,DEAD,2\nCCC,5,6,1\n");
}

TEST_F(RecordsStoreTest, ARecordsFileFromBeforeTimesWereKeptLoadsAsItIsAndItsRunsHaveNoTime) {
    // Built from run frames alone, with no accepted frame, which is how a file without times
    // looks.
    Bytes frames = run_frame(0, a, record_a);
    const Bytes second = run_frame(1, b, record_b);
    frames.insert(frames.end(), second.begin(), second.end());
    ASSERT_TRUE(RecordsFile::create(directory.path() / kRecordsFileName, frames));
    // One line for each frame, so that the open has no frame to withdraw and no row to add.
    directory.write(kTableFileName, "AAA,1,2,3\nBBB,4,DEAD,2\n");
    const std::string records_before = directory.read(kRecordsFileName);
    AcceptedTime before, after;
    {
        auto store = open();
        // Nothing to settle: the file is left exactly as it was.
        EXPECT_EQ(directory.read(kRecordsFileName), records_before);
        EXPECT_EQ(rows(*store), (std::vector{a, b}));
        EXPECT_EQ(store->kept_run_and_time(0), (KeptRun{record_a, std::nullopt}));
        EXPECT_EQ(store->kept_run_and_time(1), (KeptRun{record_b, std::nullopt}));
        before = now_floor();
        append(*store, c, record_c);
        after = now_ceil();
    }
    auto store = open();
    // Appending a run with a time must not give one to the runs before it.
    EXPECT_EQ(store->kept_run_and_time(0), (KeptRun{record_a, std::nullopt}));
    EXPECT_EQ(store->kept_run_and_time(1), (KeptRun{record_b, std::nullopt}));
    const auto kept = store->kept_run_and_time(2);
    ASSERT_TRUE(kept && kept->accepted);
    EXPECT_EQ(kept->record, record_c);
    EXPECT_LE(before, *kept->accepted);
    EXPECT_LE(*kept->accepted, after);
}

TEST_F(RecordsStoreTest, StorePathsThatAreNotRegularFilesStopTheStore) {
    struct Case {
        const char* what;
        std::string_view name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"a dangling link as the table", kTableFileName,
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("nowhere.csv", p); }},
        {"a FIFO as the table", kTableFileName, [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0644); }},
        {"a folder as the table", kTableFileName,
         [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"a dangling link as the records file", kRecordsFileName,
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("nowhere.bin", p); }},
        {"a FIFO as the records file", kRecordsFileName,
         [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0644); }},
    };
    // Each case has a directory of its own, so that what one leaves behind cannot stop the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDirectory here;
        // Opening a FIFO for reading normally waits for a writer, so a store that did not check
        // the file's kind first could hang here and not fail.
        c.make(here.path() / c.name);
        auto store = TableStore::open(here.path() / kTableFileName);
        ASSERT_FALSE(store);
        // The path given is the table's in every case, so for the records file the error must name
        // the file that is actually at fault.
        EXPECT_NE(store.error().find(std::string(c.name)), std::string::npos) << store.error();
    }
    // A link to a regular file is a regular file.
    TestDirectory here;
    here.write("elsewhere.csv", "AAA,1,2,3\n");
    std::filesystem::create_symlink(here.path() / "elsewhere.csv", here.path() / kTableFileName);
    auto store = TableStore::open(here.path() / kTableFileName);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store.value()->entry_count(), 1u);
}

TEST_F(RecordsStoreTest, AnExclusiveStoreIsRefusedWhileAnotherIsOpenAndTheOtherWayRound) {
    auto server = open();
    // The default lock is a shared one, and it is enough to keep an exclusive opener out.
    auto tool = TableStore::open(csv(), RecordsFile::Lock::Exclusive);
    ASSERT_FALSE(tool);
    EXPECT_NE(tool.error().find("in use"), std::string::npos) << tool.error();
    // Closing the store releases its lock, and the same call then succeeds.
    server.reset();
    tool = TableStore::open(csv(), RecordsFile::Lock::Exclusive);
    ASSERT_TRUE(tool) << tool.error();
    // The other way round: the tool still holds the exclusive lock, so an ordinary open is
    // refused.
    EXPECT_FALSE(TableStore::open(csv()));
}

}  // namespace records_store_test
}  // namespace tolvane::leaderboard
