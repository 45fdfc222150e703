#include "world/occupancy.hpp"


namespace tolvane::world {
void Occupancy::build(const std::vector<Fighter>& fighters) {
    clear();
    // Slots must stay below the two answers that are not slots.
    if (fighters.size() >= kSeveral) return;
    first_.assign(kOffMap + 1, kEnd);
    living_.assign(kOffMap + 1, kNobody);
    next_.assign(fighters.size(), kEnd);
    cell_.assign(fighters.size(), 0);
    alive_.assign(fighters.size(), 0);
    for (std::size_t slot = fighters.size(); slot-- > 0;) {
        // Pushed in front from the last slot down, so chains run in list order.
        const Fighter& f = fighters[slot];
        const std::size_t cell = bucket(f.x, f.y);
        next_[slot] = first_[cell];
        first_[cell] = static_cast<std::uint32_t>(slot);
        cell_[slot] = static_cast<std::uint32_t>(cell);
        alive_[slot] = f.health > 0 ? 1 : 0;
    }
    for (std::size_t slot = 0; slot < fighters.size(); ++slot) {
        if (!alive_[slot]) continue;
        std::uint32_t& living = living_[cell_[slot]];
        living = living == kNobody && cell_[slot] != kOffMap ? static_cast<std::uint32_t>(slot) : kSeveral;
    }
    built_ = true;
}

void Occupancy::clear() {
    built_ = false;
    first_ = {};
    living_ = {};
    next_ = {};
    cell_ = {};
    alive_ = {};
}

void Occupancy::link(std::uint32_t slot, std::size_t cell) {
    std::uint32_t* at = &first_[cell];
    while (*at != kEnd && *at < slot) at = &next_[*at];
    next_[slot] = *at;
    *at = slot;
    cell_[slot] = static_cast<std::uint32_t>(cell);
}

void Occupancy::unlink(std::uint32_t slot, std::size_t cell) {
    std::uint32_t* at = &first_[cell];
    while (*at != kEnd && *at != slot) at = &next_[*at];
    if (*at == slot) *at = next_[slot];
    next_[slot] = kEnd;
}

void Occupancy::recount(std::size_t cell) {
    std::uint32_t living = kNobody;
    for (std::uint32_t at = first_[cell]; at != kEnd; at = next_[at]) {
        if (!alive_[at]) continue;
        if (living != kNobody) {
            living = kSeveral;
            break;
        }
        living = at;
    }
    if (cell == kOffMap && living != kNobody) living = kSeveral;
    living_[cell] = living;
}

void Occupancy::moved_between(std::uint32_t s, std::size_t from, std::size_t to) {
    const std::size_t slot = s;
    unlink(s, from);
    link(s, to);
    if (!alive_[slot]) return;
    if (living_[from] == s) {
        living_[from] = kNobody;
    } else {
        recount(from);
    }
    living_[to] = living_[to] == kNobody && to != kOffMap ? s : kSeveral;
}

void Occupancy::died(std::size_t slot) {
    if (!alive_[slot]) return;
    alive_[slot] = 0;
    const std::size_t cell = cell_[slot];
    if (living_[cell] == slot) {
        living_[cell] = kNobody;
    } else {
        recount(cell);
    }
}

}  // namespace tolvane::world
