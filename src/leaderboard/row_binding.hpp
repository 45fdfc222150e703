#pragma once
// Which frame of the records file each line of the CSV file stands for.
//
// The CSV file holds no ids, and an operator may edit it by hand, so a line is
// tied to a frame by its four fields, never by its position. Both files are
// appended in the same order (a run's frame before its line), so the lines
// equal to one another in all four fields are given the frames of that entry
// in the order they were written: the first such line the first such frame,
// and so on. A line taken out of the CSV file leaves every other line with its
// own frame; lines equal in all four fields can only be told apart by order.
//
// Pure: the store applies the outcome (withdraws the frames no line took and
// gives every line without a frame one of its own).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/records_file.hpp"

namespace tolvane::leaderboard {

struct RowBinding {
    // Per CSV line, the index in `frames` of its run or row frame.
    std::vector<std::optional<std::size_t>> frame_of_row;
    // Run and row frames that are not withdrawn and that no line took (a batch
    // whose lines never reached the file, or a line removed by hand).
    std::vector<std::uint64_t> unbound_ids;
    // Ids the operator removed: their lines are not shown.
    std::unordered_set<std::uint64_t> removed;
    // One past the highest id any frame names; the next run's id.
    std::uint64_t next_id = 0;
};

// A frame with an id already seen, or withdrawn, binds to nothing.
RowBinding bind_rows(std::span<const LeaderboardEntry> rows, std::span<const ScannedFrame> frames);

}  // namespace tolvane::leaderboard
