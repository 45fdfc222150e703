#pragma once
// Who stands on each cell of a level: the living fighters of every cell, and
// every fighter of a cell (corpses included) in list order. The rules look
// fighters up here instead of scanning the whole fighter list, which late in a
// run is mostly corpses that never act. The dungeon keeps it up to date on
// every move, death and level entry; a level nobody stands on holds none.
//
// Each cell keeps two chains of slots in list order: its living fighters and
// its corpses. Corpses hardly ever move, so a living fighter stepping onto or
// off a cell full of them changes its own chain's heads only, as on an empty
// cell; the rare walks over every fighter of a cell merge the two chains.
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

    // Whether no fighter lives on (x, y) / on the cell y * 128 + x of the map.
    bool nobody_living_at(std::int32_t x, std::int32_t y) const { return nobody_living_in(bucket(x, y)); }
    bool nobody_living_in(std::size_t cell) const { return living_first_[cell] == kEnd; }
    // Whether a fighter other than the one in `slot` lives on the cell
    // y * 128 + x of the map.
    bool living_besides_in(std::size_t cell, std::uint32_t slot) const {
        const std::uint32_t first = living_first_[cell];
        if (first == kEnd) return false;
        return first != slot || next_[first] != kEnd;
    }
    // The slot of the one living fighter on (x, y), kNobody, or kSeveral when
    // more than one lives there (or the cell is off the map, where cells are
    // not told apart): then for_each_living_on tells them.
    std::uint32_t living_at(std::int32_t x, std::int32_t y) const {
        const std::size_t cell = bucket(x, y);
        const std::uint32_t first = living_first_[cell];
        if (first == kEnd) return kNobody;
        return next_[first] != kEnd || cell == kOffMap ? kSeveral : first;
    }

    // Calls visit(slot) for every living fighter on (x, y) in list order. Off
    // the map it visits every living fighter off the map; the caller checks
    // the cell. The visit may strike down the fighter it is given.
    template <typename Visit>
    void for_each_living_on(std::int32_t x, std::int32_t y, Visit&& visit) const {
        for (std::uint32_t at = living_first_[bucket(x, y)]; at != kEnd;) {
            const std::uint32_t next = next_[at];
            visit(std::size_t{at});
            at = next;
        }
    }

    // Calls visit(slot) for every fighter on (x, y), dead or alive, in list
    // order. Off the map it visits every fighter off the map; the caller
    // checks the cell.
    template <typename Visit>
    void for_each_on(std::int32_t x, std::int32_t y, Visit&& visit) const {
        const std::size_t cell = bucket(x, y);
        visit_cell(living_first_[cell], dead_first_[cell], visit);
    }

    // Calls visit(slot) for every fighter on the cells x0..x1 of row y / y0..y1
    // of column x that lie on the map, dead or alive, cell by cell and in list
    // order within a cell. Fighters off the map are visited by for_each_off_map.
    template <typename Visit>
    [[gnu::always_inline]] void for_each_in_row(std::int32_t y, std::int32_t x0, std::int32_t x1, Visit&& visit) const {
        if (static_cast<std::uint32_t>(y) >= kSide) return;
        const std::uint32_t* living = &living_first_[static_cast<std::size_t>(y) * kSide];
        const std::uint32_t* dead = &dead_first_[static_cast<std::size_t>(y) * kSide];
        std::int32_t x = x0 < 0 ? 0 : x0;
        const std::int32_t last = x1 < kSide ? x1 : kSide - 1;
        // A row's cells lie side by side: two empty ones are passed over with
        // one look at each chain.
        for (; x < last; x += 2) {
            std::uint64_t living_pair;
            std::uint64_t dead_pair;
            std::memcpy(&living_pair, &living[x], sizeof living_pair);
            std::memcpy(&dead_pair, &dead[x], sizeof dead_pair);
            if ((living_pair & dead_pair) == ~std::uint64_t{0}) continue;
            visit_cell(living[x], dead[x], visit);
            visit_cell(living[x + 1], dead[x + 1], visit);
        }
        if (x == last) visit_cell(living[x], dead[x], visit);
    }
    template <typename Visit>
    [[gnu::always_inline]] void for_each_in_column(std::int32_t x, std::int32_t y0, std::int32_t y1, Visit&& visit) const {
        if (static_cast<std::uint32_t>(x) >= kSide) return;
        const std::uint32_t* living = &living_first_[static_cast<std::size_t>(x)];
        const std::uint32_t* dead = &dead_first_[static_cast<std::size_t>(x)];
        for (std::int32_t y = y0 < 0 ? 0 : y0, last = y1 < kSide ? y1 : kSide - 1; y <= last; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * kSide;
            visit_cell(living[at], dead[at], visit);
        }
    }
    template <typename Visit>
    void for_each_off_map(Visit&& visit) const {
        visit_cell(living_first_[kOffMap], dead_first_[kOffMap], visit);
    }

    // The fighter in `slot` moved to (x, y) / was incapacitated.
    void moved(std::size_t slot, std::int32_t x, std::int32_t y) {
        const std::size_t to = bucket(x, y);
        const std::size_t from = cell_[slot];
        if (to == from) return;
        // The usual step: onto a cell where nobody lives, whatever corpses lie
        // on it.
        if (living_first_[to] == kEnd) {
            moved_to_vacant(slot, to);
            return;
        }
        moved_between(static_cast<std::uint32_t>(slot), from, to);
    }
    // The fighter in `slot` moved onto the cell y * 128 + x of the map (or off
    // the map), where nobody lives: moved() without looking at the cell it
    // goes to again.
    // kLiving: the fighter is known to live (an actor of the enemy phase),
    // so the index's own word on it is not read.
    template <bool kLiving = false>
    void moved_to_vacant(std::size_t slot, std::size_t to) {
        const auto s = static_cast<std::uint32_t>(slot);
        const std::size_t from = cell_[slot];
        // A living fighter is in its cell's living chain, which is thus not
        // the vacant one; a corpse changes chains of corpses only.
        if (living_first_[from] == s && next_[s] == kEnd && (kLiving || alive_[slot])) {
            living_first_[from] = kEnd;
            living_first_[to] = s;
            cell_[slot] = static_cast<std::uint32_t>(to);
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
    // Visits the slots of a cell's two chains merged in list order. Slots are
    // below kEnd, so the smaller head is the next in the list, and both chains
    // have ended only when both heads are all ones.
    template <typename Visit>
    [[gnu::always_inline]] void visit_cell(std::uint32_t living, std::uint32_t dead, Visit& visit) const {
        if (living == kEnd) {
            // Most cells hold corpses only, or nobody: one chain to follow.
            for (; dead != kEnd; dead = next_[dead]) visit(std::size_t{dead});
            return;
        }
        while ((living & dead) != kEnd) {
            if (living < dead) {
                const std::uint32_t next = next_[living];
                visit(std::size_t{living});
                living = next;
            } else {
                const std::uint32_t next = next_[dead];
                visit(std::size_t{dead});
                dead = next;
            }
        }
    }
    void moved_between(std::uint32_t slot, std::size_t from, std::size_t to);
    // Puts the slot into / takes it out of one of a cell's chains (`heads` is
    // living_first_ or dead_first_).
    void link(std::vector<std::uint32_t>& heads, std::uint32_t slot, std::size_t cell);
    void unlink(std::vector<std::uint32_t>& heads, std::uint32_t slot, std::size_t cell);

    bool built_ = false;
    // Per cell (plus one bucket for everything off the map): the first slot
    // of the cell's chain of living fighters and of its chain of corpses.
    std::vector<std::uint32_t> living_first_;
    std::vector<std::uint32_t> dead_first_;
    // Per slot: the next slot in the same chain, the cell the index holds the
    // fighter on, and whether it holds it alive (in the living chain).
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> cell_;
    std::vector<std::uint8_t> alive_;
};

}  // namespace tolvane::world
