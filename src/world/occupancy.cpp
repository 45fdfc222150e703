/*
 * Keeps the fighters of each cell in two linked chains of slots, living and dead, threaded through
 * one next_ array. build fills them from the fighter list; moved_between and died then splice
 * single slots with unlink and link. A slot is in exactly one chain, and alive_ and cell_ say
 * which.
 */
#include "world/occupancy.hpp"


namespace tolvane::world {
void Occupancy::build(const std::vector<Fighter>& fighters) {
    // Clearing first leaves the index unbuilt if the list proves too long.
    clear();
    // Slots must stay below the two answers that are not slots.
    if (fighters.size() >= kSeveral) return;
    living_first_.assign(kOffMap + 1, kEnd);
    dead_first_.assign(kOffMap + 1, kEnd);
    next_.assign(fighters.size(), kEnd);
    cell_.assign(fighters.size(), 0);
    alive_.assign(fighters.size(), 0);
    for (std::size_t slot = fighters.size(); slot-- > 0;) {
        // Pushed in front from the last slot down, so chains run in list order.
        const Fighter& f = fighters[slot];
        const std::size_t cell = bucket(f.x, f.y);
        const bool alive = f.health > 0;
        std::uint32_t& first = alive ? living_first_[cell] : dead_first_[cell];
        next_[slot] = first;
        first = static_cast<std::uint32_t>(slot);
        cell_[slot] = static_cast<std::uint32_t>(cell);
        alive_[slot] = alive ? 1 : 0;
    }
    built_ = true;
}

void Occupancy::clear() {
    built_ = false;
    living_first_ = {};
    dead_first_ = {};
    next_ = {};
    cell_ = {};
    alive_ = {};
}

// Walks to the first larger slot to keep list order: adding 5 to the chain 2, 7 gives 2, 5, 7.
void Occupancy::link(std::vector<std::uint32_t>& heads, std::uint32_t slot, std::size_t cell) {
    std::uint32_t* at = &heads[cell];
    while (*at != kEnd && *at < slot) at = &next_[*at];
    next_[slot] = *at;
    *at = slot;
    cell_[slot] = static_cast<std::uint32_t>(cell);
}

// A slot missing from the chain leaves the chain as it was.
void Occupancy::unlink(std::vector<std::uint32_t>& heads, std::uint32_t slot, std::size_t cell) {
    std::uint32_t* at = &heads[cell];
    while (*at != kEnd && *at != slot) at = &next_[*at];
    if (*at == slot) *at = next_[slot];
    next_[slot] = kEnd;
}

void Occupancy::moved_between(std::uint32_t slot, std::size_t from, std::size_t to) {
    std::vector<std::uint32_t>& heads = alive_[slot] ? living_first_ : dead_first_;
    // Unlinking must come first, because link overwrites the slot's next_.
    unlink(heads, slot, from);
    link(heads, slot, to);
}

void Occupancy::died(std::size_t slot) {
    // A repeated report of the same death changes nothing.
    if (!alive_[slot]) return;
    alive_[slot] = 0;
    const auto s = static_cast<std::uint32_t>(slot);
    const std::size_t cell = cell_[slot];
    unlink(living_first_, s, cell);
    link(dead_first_, s, cell);
}

}  // namespace tolvane::world
