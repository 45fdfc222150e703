#pragma once
// The runs of each seed: the rows of one seed as a table of their own, and the
// check that refuses a submitted record repeating a run already accepted for
// its seed.
//
// A record is a copy of an accepted run of the same seed when
//   - it is the same bytes under another name (the same bytes under the same
//     name is the same player sending again: it is already stored), or
//   - its actions begin with the same actions as the accepted run for a
//     stretch of at least kCopyStretch actions, or
//   - that stretch is at least kShortCopyStretch and covers at least 90% of
//     the record's own actions (10 × stretch ≥ 9 × actions, exactly): a
//     watched run taken over near its end.
// Two players of one seed often open alike, so shorter shared openings never
// count. Only the first kOpeningActions (= kCopyStretch) actions of accepted
// runs can matter, so each seed keeps those openings in sorted order: the
// longest shared opening of a submission is with one of the two openings
// beside the place it would take, found in logarithmic time whatever the
// table's size.
//
// Runs are held (counted by the check) before they are shown (on their
// seed's table): a store checks a batch against the runs of the batches
// before it that are still on their way to the disk. Safe from any thread.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/run_key.hpp"
#include "leaderboard/table_snapshot.hpp"

namespace tolvane::leaderboard {

inline constexpr std::uint64_t kCopyStretch = kOpeningActions;
inline constexpr std::uint64_t kShortCopyStretch = 30;

// What a store makes of an accepted run it is asked to store.
enum class Admission : std::uint8_t {
    Stored,         // a new row
    AlreadyStored,  // the same name and record as a stored run: no new row
    Copy,           // repeats another player's run of its seed: refused
};

// The longest run of equal actions both openings begin with.
std::uint64_t shared_opening(const std::string& a, const std::string& b);
// Whether a record of `action_count` actions sharing `stretch` opening actions
// with an accepted run of its seed repeats that run.
bool repeats_opening(std::uint64_t stretch, std::uint64_t action_count);

class SeedIndex {
public:
    using Name = std::array<char32_t, 3>;

    SeedIndex() = default;
    SeedIndex(const SeedIndex&) = delete;
    SeedIndex& operator=(const SeedIndex&) = delete;

    // What storing a record of `name` with `key` (and `size` bytes) would be,
    // against every held run.
    Admission check(const Name& name, const RunKey& key, std::uint64_t size) const;

    // Counts the run in the check from now on. Holding an id twice changes nothing.
    void hold(std::uint64_t id, const Name& name, const RunKey& key, std::uint64_t size);
    // Shows a held run's row at the end of its seed's table (runs are shown
    // in stored order). A run that is not held is not shown.
    void show(std::uint64_t id, const LeaderboardEntry& entry);
    // Takes the run out of the check and off its seed's table (a removal, or
    // a batch that could not be stored).
    void drop(std::uint64_t id);

    // The rows of `seed` in stored order; an empty table when there are none.
    TableSnapshot table(std::uint64_t seed) const;
    // How many runs are held (tests, diagnostics).
    std::size_t held() const;

private:
    using Openings = std::map<std::string, std::uint32_t>;  // opening, how many runs have it
    struct Held {
        std::uint64_t seed = 0;
        Name name{};
        std::uint64_t digest = 0;
        std::uint64_t size = 0;
        Openings::iterator opening;
        bool shown = false;
    };
    struct Seed {
        Openings openings;
        ChunkedTableBuilder rows = ChunkedTableBuilder::compact();
        TableSnapshot published;  // null when rows changed since the last request
    };

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, Held> held_;  // by id
    std::unordered_multimap<std::uint64_t, std::uint64_t> by_digest_;  // digest to id
    mutable std::unordered_map<std::uint64_t, Seed> seeds_;
};

}  // namespace tolvane::leaderboard
