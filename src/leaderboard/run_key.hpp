#pragma once
// What the seed tables and the copy check need to know of a run, read from
// its record without replaying it: the seed, how many actions the run has,
// its opening actions and a digest of the record's bytes.
//
// Only the first kOpeningActions actions of a run can ever tell a copy from
// an honest run (see seed_index.hpp), so that is all that is kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tolvane::leaderboard {

inline constexpr std::size_t kOpeningActions = 100;

struct RunKey {
    std::uint64_t seed = 0;
    std::uint64_t action_count = 0;
    // The first min(action_count, kOpeningActions) actions, one byte each:
    // a move by its tag (0 to 3), a level-up as 4 plus its stat's tag.
    std::string opening;
    // FNV-1a (64 bits) of the whole record.
    std::uint64_t digest = 0;

    friend bool operator==(const RunKey&, const RunKey&) = default;
};

// Nothing when the bytes do not begin like a run record (a banner, a seed,
// an action count and as many valid actions as the opening needs). The rest
// of the record is not checked: the server's replay has done that.
std::optional<RunKey> run_key_of(std::span<const std::uint8_t> record);

std::uint64_t record_digest(std::span<const std::uint8_t> record);

}  // namespace tolvane::leaderboard
