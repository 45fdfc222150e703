/*
 * Checks the records file from its bytes up to the table rows that depend on it. The frame
 * builders return byte vectors, decode_frame turns one back into a ScannedFrame, and
 * RecordsFile::scan yields the same type from disk, so bind_rows can be tried on frames made by
 * hand. The CRC, frame and binding tests work in memory alone. The RecordsFileTest tests share a
 * fixture that creates a file in a test directory and opens it, and some of them then change the
 * bytes on disk behind its back.
 */
#include "leaderboard/records_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "leaderboard/row_binding.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace records_file_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

// The array reference takes exactly three letters and the terminator, so a name of any other
// length does not compile.
LeaderboardEntry entry(const char (&name)[4], std::int32_t treasure, std::optional<std::uint64_t> rounds,
                       std::uint64_t size) {
    return {name_from_ascii(name), treasure, rounds, size};
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The second argument of crc32 carries the result for the bytes before, so "1234" followed by
// "56789" must give the value of the whole. Frames need this, as their checksum runs over two
// stretches that do not touch.
TEST(RecordsCrc, MatchesTheCommonCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32(Bytes(text.begin(), text.end())), 0xCBF43926u);
    // Continued in two pieces, the same.
    EXPECT_EQ(crc32(Bytes(text.begin() + 4, text.end()), crc32(Bytes(text.begin(), text.begin() + 4))), 0xCBF43926u);
    EXPECT_EQ(crc32(Bytes{}), 0u);
}

TEST(RecordsFrames, HaveMagicLengthChecksumAndPayloadAndDecodeBack) {
    const Bytes removal = removal_frame(0x0102030405060708ull);
    // Twelve bytes of header (four each for magic, length and checksum), then nine of payload: the
    // kind letter and an eight-byte id.
    ASSERT_EQ(removal.size(), 12u + 9u);
    EXPECT_EQ(Bytes(removal.begin(), removal.begin() + 4), (Bytes{'T', 'v', 'F', '1'}));
    EXPECT_EQ(Bytes(removal.begin() + 4, removal.begin() + 8), (Bytes{9, 0, 0, 0}));
    // The id has eight different bytes, so a wrong byte order or width would show; the lowest byte
    // comes first.
    EXPECT_EQ(Bytes(removal.begin() + 12, removal.end()), (Bytes{'D', 8, 7, 6, 5, 4, 3, 2, 1}));
    // The checksum covers the length field and the payload.
    const std::uint32_t crc = crc32(Bytes(removal.begin() + 12, removal.end()), crc32(Bytes{9, 0, 0, 0}));
    // The checksum sits at bytes 8 to 11, between the length and the payload it covers, and leaves
    // out itself and the magic.
    EXPECT_EQ(Bytes(removal.begin() + 8, removal.begin() + 12),
              (Bytes{std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16), std::uint8_t(crc >> 24)}));

    const Bytes record = {5, 6, 7};
    const auto run = decode_frame(run_frame(41, entry("ABC", -2, 9, 3), record));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->kind, FrameKind::Run);
    EXPECT_EQ(run->id, 41u);
    EXPECT_EQ(run->entry, entry("ABC", -2, 9, 3));
    EXPECT_EQ(run->record_size, 3u);
    // A row frame carries no record, so its entry may state a size of 500 with no such bytes
    // behind it.
    const auto row = decode_frame(row_frame(7, entry("ROW", 1, std::nullopt, 500)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->kind, FrameKind::Row);
    EXPECT_EQ(row->entry, entry("ROW", 1, std::nullopt, 500));
    const auto withdrawal = decode_frame(withdrawal_frames(std::vector<std::uint64_t>{3, 1u << 20, 5}));
    ASSERT_TRUE(withdrawal);
    EXPECT_EQ(withdrawal->ids, (std::vector<std::uint64_t>{3, 1u << 20, 5}));

    // Any changed byte, or a record that is not its row's size, is no frame.
    Bytes damaged = run_frame(41, entry("ABC", -2, 9, 3), record);
    // One bit is flipped in each byte in turn, so magic, length, checksum and payload are all
    // covered, and the failing position is printed.
    for (std::size_t at = 0; at < damaged.size(); ++at) {
        Bytes copy = damaged;
        copy[at] ^= 0x10;
        EXPECT_FALSE(decode_frame(copy)) << "byte " << at;
    }
    // The checksum of this frame is right; it is refused because its entry states 4 bytes while
    // the record has 3.
    EXPECT_FALSE(decode_frame(run_frame(1, entry("ABC", 1, 1, 4), record)));
}

TEST(RecordsFrames, AnAcceptedFrameHoldsItsTimeAndIds) {
    // 2026-12-15T23:59:01.456Z, and a time before 1970 (the field is signed).
    const std::int64_t time = 1'797'379'141'456;
    const Bytes frame = accepted_frames(time, std::vector<std::uint64_t>{9, 0x0102030405060708ull});
    ASSERT_EQ(frame.size(), 12u + 1 + 8 + 16);
    // The time is 0x01A27C252F50 in hexadecimal, stored after the kind letter in eight bytes,
    // lowest first: 50 2F 25 7C A2 01 and two zero bytes.
    EXPECT_EQ(Bytes(frame.begin() + 12, frame.begin() + 21),
              (Bytes{'T', 0x50, 0x2F, 0x25, 0x7C, 0xA2, 0x01, 0x00, 0x00}));
    const auto decoded = decode_frame(frame);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, FrameKind::Accepted);
    EXPECT_EQ(decoded->unix_ms, time);
    EXPECT_EQ(decoded->ids, (std::vector<std::uint64_t>{9, 0x0102030405060708ull}));
    const auto early = decode_frame(accepted_frames(-1500, std::vector<std::uint64_t>{1}));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->unix_ms, -1500);
    // No ids, no frame; a payload of a time without ids is no frame either.
    EXPECT_TRUE(accepted_frames(time, {}).empty());
    Bytes bare = frame;
    // Keeps the header, the kind letter and the time, and drops both ids. The length goes from 25
    // to 9 and the checksum is computed anew, so that the refusal can come only from the missing
    // ids and not from a header that no longer fits.
    bare.resize(12 + 9);
    bare[4] = 9;
    const std::uint32_t crc = crc32(Bytes(bare.begin() + 12, bare.end()), crc32(Bytes{9, 0, 0, 0}));
    for (int i = 0; i < 4; ++i) bare[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    EXPECT_FALSE(decode_frame(bare));
}

TEST(RecordsFrames, AcceptedTimesBindNoRowButTheirIdsAreNeverGivenAgain) {
    const Bytes record = {1, 2, 3};
    const LeaderboardEntry row = entry("AAA", 1, 2, 3);
    std::vector<ScannedFrame> frames;
    for (const Bytes& bytes : {run_frame(0, row, record), accepted_frames(5, std::vector<std::uint64_t>{0}),
                               accepted_frames(6, std::vector<std::uint64_t>{7})})
        frames.push_back(*decode_frame(bytes));
    // The first row takes the run frame with id 0. The second equal row stays unbound, since the
    // accepted frames offer no entry to match. Id 7 occurs only beside a time, yet it moves the
    // next id to 8, and it is not reported as unbound because no run or row frame carries it.
    const RowBinding binding = bind_rows(std::vector{row, row}, frames);
    EXPECT_EQ(binding.frame_of_row, (std::vector<std::optional<std::size_t>>{0, std::nullopt}));
    EXPECT_TRUE(binding.unbound_ids.empty());
    EXPECT_EQ(binding.next_id, 8u);
}

class RecordsFileTest : public ::testing::Test {
protected:
    std::filesystem::path path() const { return directory.path() / kRecordsFileName; }
    // Gives back null after a failed open, with the error already reported, because a function
    // that returns a value cannot use the ASSERT macros.
    std::unique_ptr<RecordsFile> make(const Bytes& frames) {
        EXPECT_TRUE(RecordsFile::create(path(), frames));
        auto file = RecordsFile::open(path(), true);
        EXPECT_TRUE(file) << file.error();
        return file ? std::move(file).value() : nullptr;
    }
    // Writes past RecordsFile, so the bytes need not form a whole frame.
    void append_raw(const Bytes& bytes) {
        std::ofstream out(path(), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::uint64_t size() const { return std::filesystem::file_size(path()); }
    TestDirectory directory;
};

// Reads the single id of each frame, which suits runs, rows and removals; withdrawal and accepted
// frames keep theirs in the ids list.
std::vector<std::uint64_t> ids_of(const RecordsScan& scan) {
    std::vector<std::uint64_t> ids;
    for (const ScannedFrame& frame : scan.frames) ids.push_back(frame.id);
    return ids;
}

TEST_F(RecordsFileTest, AppendedFramesScanBackInOrderAndRecordsReadBack) {
    auto file = make(row_frame(0, entry("OLD", 1, 2, 40)));
    const Bytes record = {1, 2, 3, 4};
    // The removal names id 0, the row already in the file, so the scan must list 0, 1, 0: it
    // reports frames as they stand and does not apply the removal.
    const Bytes appended = concat({run_frame(1, entry("AAA", 3, 4, 4), record), removal_frame(0)});
    auto at = file->append(appended);
    ASSERT_TRUE(at) << at.error();
    auto scan = file->scan();
    ASSERT_TRUE(scan) << scan.error();
    EXPECT_EQ(ids_of(scan.value()), (std::vector<std::uint64_t>{0, 1, 0}));
    EXPECT_EQ(scan->frames[2].kind, FrameKind::Removal);
    // append returns the offset where its first byte landed, so that offset plus the length is the
    // end of the last whole frame.
    EXPECT_EQ(scan->valid_end, at.value() + appended.size());
    EXPECT_EQ(scan->skipped_bytes, 0u);
    EXPECT_EQ(scan->frames[1].offset, at.value());

    Bytes read;
    auto frame = file->read_frame(scan->frames[1].offset, scan->frames[1].size, &read);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->id, 1u);
    EXPECT_EQ(read, record);
}

TEST_F(RecordsFileTest, ATornTailIsCutAndDamageCostsOnlyTheFramesItTouches) {
    const Bytes record(300, 0x5A);
    const Bytes one = run_frame(1, entry("AAA", 1, 1, 300), record);
    const Bytes two = run_frame(2, entry("BBB", 2, 2, 300), record);
    const Bytes three = run_frame(3, entry("CCC", 3, 3, 300), record);
    auto file = make(concat({one, two, three}));
    // Closed before the bytes change on disk, and opened again below as after a restart.
    file.reset();

    // Damage inside the second frame's record.
    {
        std::fstream out(path(), std::ios::binary | std::ios::in | std::ios::out);
        // The frames start after 8 bytes of file header, so this lands 100 bytes into the second
        // frame. The '!' differs from the 0x5A it replaces, which breaks the checksum.
        out.seekp(static_cast<std::streamoff>(8 + one.size() + 100));
        out.put('!');
    }
    // And a frame a crash cut short at the end.
    const Bytes four = run_frame(4, entry("DDD", 4, 4, 300), record);
    append_raw(Bytes(four.begin(), four.begin() + 50));

    file = RecordsFile::open(path(), true).value();
    auto scan = file->scan();
    ASSERT_TRUE(scan) << scan.error();
    EXPECT_EQ(ids_of(scan.value()), (std::vector<std::uint64_t>{1, 3}));
    // Only damage with a good frame after it counts as skipped: the scan picks up again at the
    // third frame. The 50 torn bytes lie between valid_end and file_size instead.
    EXPECT_EQ(scan->skipped_bytes, two.size());
    EXPECT_EQ(scan->valid_end, 8 + one.size() + two.size() + three.size());
    EXPECT_EQ(scan->file_size, scan->valid_end + 50);
    // The damaged frame reads as an error, never as someone's record.
    EXPECT_FALSE(file->read_frame(8 + one.size(), static_cast<std::uint32_t>(two.size())));

    // The cut comes before the append, so that the new frame follows the third directly. The
    // damaged second frame stays in place and is passed over again.
    ASSERT_TRUE(file->cut(scan->valid_end));
    EXPECT_EQ(size(), scan->valid_end);
    ASSERT_TRUE(file->append(four));
    auto again = file->scan();
    ASSERT_TRUE(again);
    EXPECT_EQ(ids_of(again.value()), (std::vector<std::uint64_t>{1, 3, 4}));
}

TEST_F(RecordsFileTest, OpenRefusesAForeignFileASecondWriterAndAnythingButARegularFile) {
    using Lock = RecordsFile::Lock;
    auto writer = make({});
    EXPECT_FALSE(RecordsFile::open(path(), true, Lock::Exclusive));  // someone has it open
    EXPECT_TRUE(RecordsFile::open(path(), false));                  // shared openers are welcome
    writer.reset();
    auto exclusive = RecordsFile::open(path(), true, Lock::Exclusive);
    ASSERT_TRUE(exclusive) << exclusive.error();
    EXPECT_FALSE(RecordsFile::open(path(), false));  // and the exclusive opener keeps everyone out
    // Lets go of the exclusive lock, so that the refusal below is due to the existing file.
    exclusive.value().reset();
    EXPECT_FALSE(RecordsFile::create(path(), Bytes{}));  // never over an existing file

    // Longer than the 8-byte file header, so its content and not its length must give it away.
    directory.write("foreign", "not a records file at all");
    EXPECT_FALSE(RecordsFile::open(directory.path() / "foreign", false));
    std::filesystem::create_directory(directory.path() / "folder");
    EXPECT_FALSE(RecordsFile::open(directory.path() / "folder", false));
}

TEST(RowBinding, LinesTakeTheFramesOfTheirEntryInOrderWhateverTheirPosition) {
    const auto a = entry("AAA", 1, 1, 1), b = entry("BBB", 2, 2, 2), c = entry("CCC", 3, std::nullopt, 3);
    auto run = [](std::uint64_t id, const LeaderboardEntry& e) {
        ScannedFrame f;
        f.kind = FrameKind::Run;
        f.id = id;
        f.entry = e;
        return f;
    };
    // Fills the field that the kind uses: a withdrawal lists its ids, while a removal has a single
    // one.
    auto marker = [](FrameKind kind, std::vector<std::uint64_t> ids) {
        ScannedFrame f;
        f.kind = kind;
        if (kind == FrameKind::Withdrawal) f.ids = std::move(ids);
        else f.id = ids.at(0);
        return f;
    };
    using Ids = std::vector<std::optional<std::uint64_t>>;
    struct Case {
        const char* what;
        std::vector<LeaderboardEntry> rows;
        std::vector<ScannedFrame> frames;
        Ids ids;  // the bound frame's id per row
        // Ids of frames that could still have bound a row but found none. Withdrawn frames and
        // second copies of an id are not among them.
        std::vector<std::uint64_t> unbound;
        std::uint64_t next_id;
    };
    const Case cases[] = {
        {"lines as written", {a, b, c}, {run(0, a), run(1, b), run(2, c)}, {0, 1, 2}, {}, 3},
        {"a line removed by hand", {a, c}, {run(0, a), run(1, b), run(2, c)}, {0, 2}, {1}, 3},
        {"equal lines in order", {a, b, a}, {run(0, a), run(1, b), run(2, a)}, {0, 1, 2}, {}, 3},
        {"a line without a frame", {a, b}, {run(0, b)}, {std::nullopt, 0}, {}, 1},
        {"a crash left frames past the lines", {a}, {run(0, a), run(1, a), run(2, b)}, {0}, {1, 2}, 3},
        {"a withdrawn frame never binds", {a}, {run(0, a), marker(FrameKind::Withdrawal, {0}), run(1, a)}, {1}, {}, 2},
        {"a removed run still binds its line", {a, a}, {run(0, a), run(1, a), marker(FrameKind::Removal, {0})},
         {0, 1}, {}, 2},
        {"ids seen only in markers count for the next id", {}, {marker(FrameKind::Withdrawal, {9})}, {}, {}, 10},
        {"a repeated id binds once", {a, a}, {run(4, a), run(4, a)}, {4, std::nullopt}, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RowBinding binding = bind_rows(c.rows, c.frames);
        Ids ids;
        // The binding holds positions in the frame list, which markers shift; they are turned into
        // ids for comparison. In the withdrawn case the row binds position 2, which is id 1.
        for (const auto& index : binding.frame_of_row)
            ids.push_back(index ? std::optional(c.frames[*index].id) : std::nullopt);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(binding.unbound_ids, c.unbound);
        EXPECT_EQ(binding.next_id, c.next_id);
    }
}

}  // namespace records_file_test
}  // namespace tolvane::leaderboard
