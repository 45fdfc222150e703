#pragma once
// Where beams stop on a level: one bit per cell that blocks a beam, kept per
// row and per column, so that the end of a beam is found with a bit scan
// instead of a walk cell by cell. It follows from the level's tiles and is
// not part of the state: the dungeon builds it for the level the fighters are
// on, together with its index of who stands where, and opening a door clears
// the door's bit. Code that changes tiles by hand rebuilds it (see
// Dungeon::reindex); until it is built the rules walk the tiles.
#include <array>
#include <bit>
#include <cstdint>

namespace tolvane::world {

class BeamStops {
public:
    static constexpr std::int32_t kSide = 128;  // the level's width and height

    // Built with no cell blocking / unbuilt.
    void reset() {
        rows_.fill(0);
        columns_.fill(0);
        built_ = true;
    }
    void clear() { built_ = false; }
    bool built() const { return built_; }

    // The cell (x, y) of the map blocks beams / no longer does.
    void add(std::int32_t x, std::int32_t y) {
        rows_[word(y, x)] |= bit(x);
        columns_[word(x, y)] |= bit(y);
    }
    void remove(std::int32_t x, std::int32_t y) {
        if (!inside(x, y)) return;
        rows_[word(y, x)] &= ~bit(x);
        columns_[word(x, y)] &= ~bit(y);
    }

    // The first offset from (x, y) along its row / column, counting 0, dir,
    // 2 dir, ... (dir is 1 or -1), whose cell blocks a beam. The first cell
    // off the map counts as blocking, and a start off the map ends at once.
    std::int32_t row_end(std::int32_t x, std::int32_t y, std::int32_t dir) const {
        if (!inside(x, y)) return 0;
        return end_in(&rows_[word(y, 0)], x, dir);
    }
    std::int32_t column_end(std::int32_t x, std::int32_t y, std::int32_t dir) const {
        if (!inside(x, y)) return 0;
        return end_in(&columns_[word(x, 0)], y, dir);
    }

    friend bool operator==(const BeamStops&, const BeamStops&) = default;

private:
    static bool inside(std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(x) < kSide && static_cast<std::uint32_t>(y) < kSide;
    }
    // Line `line` holds position `at` in this word of a line's two.
    static std::size_t word(std::int32_t line, std::int32_t at) {
        return static_cast<std::size_t>(line) * 2 + static_cast<std::size_t>(at >> 6);
    }
    static std::uint64_t bit(std::int32_t at) { return std::uint64_t{1} << (at & 63); }

    // The offset from `at` to the nearest set bit of the 128-bit line in the
    // direction, or to just past the line's end when there is none.
    static std::int32_t end_in(const std::uint64_t* line, std::int32_t at, std::int32_t dir) {
        const std::uint64_t low = line[0];
        const std::uint64_t high = line[1];
        if (dir > 0) {
            if (at < 64) {
                if (const std::uint64_t ahead = low >> at) return std::countr_zero(ahead);
                if (high) return 64 - at + std::countr_zero(high);
                return kSide - at;
            }
            if (const std::uint64_t ahead = high >> (at - 64)) return std::countr_zero(ahead);
            return kSide - at;
        }
        if (at >= 64) {
            // The bit at `at` moves to the top: the leading zeros count the cells back.
            if (const std::uint64_t behind = high << (127 - at)) return -std::countl_zero(behind);
            if (low) return 63 - std::countl_zero(low) - at;
            return -1 - at;
        }
        if (const std::uint64_t behind = low << (63 - at)) return -std::countl_zero(behind);
        return -1 - at;
    }

    bool built_ = false;
    // Row y's cells x = 0..63 in word 2y and 64..127 in word 2y + 1, bit x % 64;
    // the columns likewise.
    std::array<std::uint64_t, 2 * kSide> rows_{};
    std::array<std::uint64_t, 2 * kSide> columns_{};
};

}  // namespace tolvane::world
