#include "leaderboard/seed_index.hpp"

#include <algorithm>

namespace tolvane::leaderboard {

namespace {

const TableSnapshot& empty_table() {
    static const TableSnapshot empty = std::make_shared<const ChunkedTable>();
    return empty;
}

}  // namespace

std::uint64_t shared_opening(const std::string& a, const std::string& b) {
    const auto [at, ignored] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::uint64_t>(at - a.begin());
}

bool repeats_opening(std::uint64_t stretch, std::uint64_t action_count) {
    if (stretch >= kCopyStretch) return true;
    return stretch >= kShortCopyStretch && 10 * stretch >= 9 * action_count;
}

Admission SeedIndex::check(const Name& name, const RunKey& key, std::uint64_t size) const {
    std::lock_guard lock(mutex_);
    bool same_bytes = false;
    const auto [first, last] = by_digest_.equal_range(key.digest);
    for (auto it = first; it != last; ++it) {
        const Held& other = held_.at(it->second);
        if (other.seed != key.seed || other.size != size) continue;
        if (other.name == name) return Admission::AlreadyStored;
        same_bytes = true;
    }
    if (same_bytes) return Admission::Copy;
    const auto seed = seeds_.find(key.seed);
    if (seed == seeds_.end()) return Admission::Stored;
    const Openings& openings = seed->second.openings;
    // The opening sharing the most with this one sorts next to it.
    std::uint64_t stretch = 0;
    const auto after = openings.lower_bound(key.opening);
    if (after != openings.end()) stretch = shared_opening(after->first, key.opening);
    if (after != openings.begin()) stretch = std::max(stretch, shared_opening(std::prev(after)->first, key.opening));
    return repeats_opening(stretch, key.action_count) ? Admission::Copy : Admission::Stored;
}

void SeedIndex::hold(std::uint64_t id, const Name& name, const RunKey& key, std::uint64_t size) {
    std::lock_guard lock(mutex_);
    if (held_.contains(id)) return;
    Seed& seed = seeds_[key.seed];
    const auto opening = seed.openings.try_emplace(key.opening, 0).first;
    ++opening->second;
    held_.emplace(id, Held{key.seed, name, key.digest, size, opening, false});
    by_digest_.emplace(key.digest, id);
}

void SeedIndex::show(std::uint64_t id, const LeaderboardEntry& entry) {
    std::lock_guard lock(mutex_);
    const auto found = held_.find(id);
    if (found == held_.end() || found->second.shown) return;
    found->second.shown = true;
    Seed& seed = seeds_[found->second.seed];
    seed.rows.add(entry, id);
    seed.published.reset();
}

void SeedIndex::drop(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto found = held_.find(id);
    if (found == held_.end()) return;
    const Held held = found->second;
    held_.erase(found);
    const auto [first, last] = by_digest_.equal_range(held.digest);
    for (auto it = first; it != last; ++it) {
        if (it->second == id) {
            by_digest_.erase(it);
            break;
        }
    }
    Seed& seed = seeds_.at(held.seed);
    if (--held.opening->second == 0) seed.openings.erase(held.opening);
    if (held.shown) {
        // Rare (an operator's removal): the seed's rows are rebuilt without it.
        const TableSnapshot rows = seed.rows.publish();
        seed.rows = ChunkedTableBuilder::filtered(
            *rows, [id](std::uint64_t row, const LeaderboardEntry&) { return row != id; }, true);
        seed.published.reset();
    }
    if (seed.openings.empty() && seed.rows.entry_count() == 0) seeds_.erase(held.seed);
}

TableSnapshot SeedIndex::table(std::uint64_t seed) const {
    std::lock_guard lock(mutex_);
    const auto found = seeds_.find(seed);
    if (found == seeds_.end() || found->second.rows.entry_count() == 0) return empty_table();
    // Published when first asked for after a change: most seeds are never
    // asked for, and the snapshot shares every full chunk with the builder.
    if (!found->second.published) found->second.published = found->second.rows.publish();
    return found->second.published;
}

std::size_t SeedIndex::held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

}  // namespace tolvane::leaderboard
