/*
 * Matches CSV lines to frames with one map from entry_key to a queue of frame indices. The frames
 * are read twice: first for withdrawn and removed ids and the next free id, then to fill the
 * queues in file order. The lines, also in order, each take the next index of their queue, and
 * what stays behind becomes unbound_ids. Withdrawals must all be known before the queues fill,
 * since they may follow the frames they name.
 */
#include "leaderboard/row_binding.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tolvane::leaderboard {


RowBinding bind_rows(std::span<const LeaderboardEntry> rows, std::span<const ScannedFrame> frames) {
    RowBinding out;
    std::unordered_set<std::uint64_t> withdrawn;
    std::unordered_set<std::uint64_t> seen;
    for (const ScannedFrame& frame : frames) {
        if (frame.kind == FrameKind::Withdrawal || frame.kind == FrameKind::Accepted) {
            // An accepted time binds nothing, but its ids are used all the same.
            if (frame.kind == FrameKind::Withdrawal) withdrawn.insert(frame.ids.begin(), frame.ids.end());
            for (const std::uint64_t id : frame.ids) out.next_id = std::max(out.next_id, id + 1);
        } else {
            out.next_id = std::max(out.next_id, frame.id + 1);
            // A removed run stays a candidate below, so its line still takes its own frame and an
            // equal line keeps the right one.
            if (frame.kind == FrameKind::Removal) out.removed.insert(frame.id);
        }
    }

    // The candidate frames of each entry, oldest first, and how many of them
    // lines have taken.
    struct Candidates {
        std::vector<std::size_t> frames;
        std::size_t taken = 0;
    };
    std::unordered_map<std::string, Candidates> candidates;
    candidates.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const ScannedFrame& frame = frames[i];
        if (frame.kind != FrameKind::Run && frame.kind != FrameKind::Row) continue;
        if (withdrawn.contains(frame.id) || !seen.insert(frame.id).second) continue;
        candidates[entry_key(frame.entry)].frames.push_back(i);
    }

    out.frame_of_row.reserve(rows.size());
    for (const LeaderboardEntry& row : rows) {
        const auto found = candidates.find(entry_key(row));
        if (found == candidates.end() || found->second.taken == found->second.frames.size()) {
            out.frame_of_row.emplace_back();
            continue;
        }
        // With frames 2 and 5 queued, three equal lines get 2, 5 and nothing.
        out.frame_of_row.emplace_back(found->second.frames[found->second.taken++]);
    }
    for (const auto& [key, left] : candidates)
        for (std::size_t i = left.taken; i < left.frames.size(); ++i) out.unbound_ids.push_back(frames[left.frames[i]].id);
    // The map's iteration order is unspecified; sorting makes the result repeatable.
    std::sort(out.unbound_ids.begin(), out.unbound_ids.end());
    return out;
}

}  // namespace tolvane::leaderboard
