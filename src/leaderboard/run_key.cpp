/*
 * Reads the front of a run record in its stored order (text, seed, action count, opening actions),
 * then hashes the whole record. The reader moves forward through the bytes, so the reads cannot be
 * reordered, and the first that fails yields no key.
 */
#include "leaderboard/run_key.hpp"

#include <algorithm>

#include "world/compact_codec.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr std::uint32_t kActionTags = 5;  // Up, Down, Left, Right, LevelUp
constexpr std::uint32_t kLevelUpTag = 4;
constexpr std::uint32_t kStatTags = 3;

}  // namespace

std::uint64_t record_digest(std::span<const std::uint8_t> record) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t b : record) {
        hash ^= b;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::optional<RunKey> run_key_of(std::span<const std::uint8_t> record) {
    world::codec::Reader reader(record);
    if (!reader.read_text()) return std::nullopt;
    const auto seed = reader.read_compact();
    if (!seed) return std::nullopt;
    const auto count = reader.read_compact();
    if (!count) return std::nullopt;
    RunKey key;
    key.seed = seed.value();
    key.action_count = count.value();
    // The cap bounds both the reservation and the loop, whatever count the record states: 5000
    // reads 100 actions, 30 reads 30.
    const std::uint64_t opening = std::min<std::uint64_t>(count.value(), kOpeningActions);
    key.opening.reserve(static_cast<std::size_t>(opening));
    for (std::uint64_t i = 0; i < opening; ++i) {
        const auto tag = reader.read_tag(kActionTags);
        if (!tag) return std::nullopt;
        std::uint32_t code = tag.value();
        if (code == kLevelUpTag) {
            const auto stat = reader.read_tag(kStatTags);
            if (!stat) return std::nullopt;
            // Stat tag 2 is stored as 6, clear of the moves' 0 to 3.
            code += stat.value();
        }
        key.opening.push_back(static_cast<char>(code));
    }
    key.digest = record_digest(record);
    return key;
}

}  // namespace tolvane::leaderboard
