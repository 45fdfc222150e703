#pragma once
// Who stands on each cell of a level: the living fighter of every cell, and
// every fighter of a cell (corpses included) in list order. The rules look
// fighters up here instead of scanning the whole fighter list, which late in a
// run is mostly corpses that never act. The dungeon keeps it up to date on
// every move, death and level entry; a level nobody stands on holds none.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/fighter.hpp"

namespace tolvane::world {

class Occupancy {
public:
    // What living_at answers besides a slot.
    static constexpr std::uint32_t kNobody = 0xFFFFFFFF;
    static constexpr std::uint32_t kSeveral = 0xFFFFFFFE;

    // Indexes the list as it stands now. A list too long for the index leaves
    // it unbuilt, and the rules then scan the list.
    void build(const std::vector<Fighter>& fighters);
    // Drops the index and its memory.
    void clear();

    // Whether the index was built for this list and the list was not changed
    // behind its back in the ways that are cheap to see (its length, the
    // player's cell and life).
    bool in_step_with(const std::vector<Fighter>& fighters) const {
        if (!built_for(fighters.size())) return false;
        if (fighters.empty()) return true;
        const Fighter& player = fighters.front();
        return cell_[0] == bucket(player.x, player.y) && (alive_[0] != 0) == (player.health > 0);
    }
    bool built_for(std::size_t fighter_count) const { return built_ && alive_.size() == fighter_count; }

    // The slot of the one living fighter on (x, y), kNobody, or kSeveral when
    // more than one lives there (or the cell is off the map, where cells are
    // not told apart): then for_each_on tells them.
    std::uint32_t living_at(std::int32_t x, std::int32_t y) const { return living_[bucket(x, y)]; }

    // Calls visit(slot) for every fighter on (x, y), dead or alive, in list
    // order. Off the map it visits every fighter off the map; the caller
    // checks the cell.
    template <typename Visit>
    void for_each_on(std::int32_t x, std::int32_t y, Visit&& visit) const {
        for (std::uint32_t at = first_[bucket(x, y)]; at != kEnd; at = next_[at]) visit(std::size_t{at});
    }

    // Calls visit(slot) for every fighter on the cells x0..x1 of row y / y0..y1
    // of column x that lie on the map, dead or alive, cell by cell and in list
    // order within a cell. Fighters off the map are visited by for_each_off_map.
    template <typename Visit>
    [[gnu::always_inline]] void for_each_in_row(std::int32_t y, std::int32_t x0, std::int32_t x1, Visit&& visit) const {
        if (static_cast<std::uint32_t>(y) >= kSide) return;
        const std::uint32_t* row = &first_[static_cast<std::size_t>(y) * kSide];
        std::int32_t x = x0 < 0 ? 0 : x0;
        const std::int32_t last = x1 < kSide ? x1 : kSide - 1;
        // A row's cells lie side by side: two empty ones are passed over with
        // one look.
        for (; x < last; x += 2) {
            std::uint64_t pair;
            std::memcpy(&pair, &row[x], sizeof pair);
            if (pair == ~std::uint64_t{0}) continue;
            for (std::uint32_t at = row[x]; at != kEnd; at = next_[at]) visit(std::size_t{at});
            for (std::uint32_t at = row[x + 1]; at != kEnd; at = next_[at]) visit(std::size_t{at});
        }
        if (x == last) {
            for (std::uint32_t at = row[x]; at != kEnd; at = next_[at]) visit(std::size_t{at});
        }
    }
    template <typename Visit>
    [[gnu::always_inline]] void for_each_in_column(std::int32_t x, std::int32_t y0, std::int32_t y1, Visit&& visit) const {
        if (static_cast<std::uint32_t>(x) >= kSide) return;
        const std::uint32_t* column = &first_[static_cast<std::size_t>(x)];
        for (std::int32_t y = y0 < 0 ? 0 : y0, last = y1 < kSide ? y1 : kSide - 1; y <= last; ++y) {
            for (std::uint32_t at = column[static_cast<std::size_t>(y) * kSide]; at != kEnd; at = next_[at]) {
                visit(std::size_t{at});
            }
        }
    }
    template <typename Visit>
    void for_each_off_map(Visit&& visit) const {
        for (std::uint32_t at = first_[kOffMap]; at != kEnd; at = next_[at]) visit(std::size_t{at});
    }

    // The fighter in `slot` moved to (x, y) / was incapacitated.
    void moved(std::size_t slot, std::int32_t x, std::int32_t y) {
        const std::size_t to = bucket(x, y);
        const std::size_t from = cell_[slot];
        if (to == from) return;
        const auto s = static_cast<std::uint32_t>(slot);
        // The usual step: a living fighter alone on its cell onto an empty
        // cell of the map. Its chains and living occupants simply swap (alone
        // and alive, it is its cell's living occupant).
        if (first_[to] == kEnd && to != kOffMap && first_[from] == s && next_[s] == kEnd && alive_[slot]) {
            first_[from] = kEnd;
            first_[to] = s;
            cell_[slot] = static_cast<std::uint32_t>(to);
            living_[from] = kNobody;
            living_[to] = s;
            return;
        }
        moved_between(s, from, to);
    }
    void died(std::size_t slot);

private:
    static constexpr std::uint32_t kEnd = 0xFFFFFFFF;
    static constexpr std::int32_t kSide = 128;  // the level's width and height
    static constexpr std::size_t kOffMap = std::size_t{kSide} * kSide;
    static std::size_t bucket(std::int32_t x, std::int32_t y) {
        if (static_cast<std::uint32_t>(x) >= kSide || static_cast<std::uint32_t>(y) >= kSide) return kOffMap;
        return static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x);
    }
    void moved_between(std::uint32_t slot, std::size_t from, std::size_t to);
    void link(std::uint32_t slot, std::size_t cell);
    void unlink(std::uint32_t slot, std::size_t cell);
    // Works out the living occupant of a cell from its chain.
    void recount(std::size_t cell);

    bool built_ = false;
    // Per cell (plus one bucket for everything off the map): the first slot
    // of the cell's chain, and its living occupant.
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> living_;
    // Per slot: the next slot on the same cell, the cell the index holds the
    // fighter on, and whether it holds it alive.
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> cell_;
    std::vector<std::uint8_t> alive_;
};

}  // namespace tolvane::world
