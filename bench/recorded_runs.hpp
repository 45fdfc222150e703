#pragma once
// What the replay benchmarks share: live-heap accounting through replaced
// global allocation functions, and the runs they replay (random moves, a
// player who heads down each level, one who lingers dead on the last) cut to
// records of an exact size. Include it in exactly one translation unit of a
// benchmark program: it defines the program's operator new and delete.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <new>
#include <optional>
#include <random>
#include <vector>

#include "world/compact_codec.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_allocation(std::size_t size) {
    const std::size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

}  // namespace

// Sized allocation bookkeeping: the size is stored in a header in front of the block.
// Kept out of line: inlined into callers, the header arithmetic reads to the
// compiler as an out-of-bounds access and a mismatched free.
[[gnu::noinline]] void* operator new(std::size_t size) {
    constexpr std::size_t kHeader = alignof(std::max_align_t);
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    note_allocation(size);
    return block + kHeader;
}
[[gnu::noinline]] void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    constexpr std::size_t kHeader = alignof(std::max_align_t);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_live.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

using tolvane::world::ActionKind;
using tolvane::world::Dungeon;
using tolvane::world::DungeonSave;
using tolvane::world::PlayerAction;
using tolvane::world::Stat;
using tolvane::world::TileKind;

constexpr std::size_t kRecordLimit = 1'000'000;

PlayerAction random_move(std::mt19937& gen) { return PlayerAction{static_cast<ActionKind>(gen() % 4)}; }

// The first step of a shortest walk to a cell of kind `goal` (doors count as
// passable: the first step opens them); nullopt when none is reachable.
std::optional<PlayerAction> step_toward(const Dungeon& dungeon, TileKind goal) {
    const tolvane::world::Level& level = dungeon.current_level();
    const tolvane::world::Fighter& player = dungeon.player();
    constexpr std::array<std::array<int, 2>, 4> kDirs = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    std::vector<int> via(tolvane::world::kLevelCells, -1);
    std::deque<std::array<int, 2>> queue;
    via[tolvane::world::Level::index(player.x, player.y)] = 4;
    queue.push_back({player.x, player.y});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int first = via[tolvane::world::Level::index(x, y)];
        if (first != 4 && level.tile_at(x, y).kind == goal) return PlayerAction{static_cast<ActionKind>(first)};
        for (int d = 0; d < 4; ++d) {
            const int nx = x + kDirs[d][0], ny = y + kDirs[d][1];
            if (!tolvane::world::Level::inside(nx, ny) || via[tolvane::world::Level::index(nx, ny)] != -1) continue;
            const TileKind kind = level.tile_at(nx, ny).kind;
            if (kind == TileKind::Rock || kind == TileKind::Wall || kind == TileKind::LockedDoor) continue;
            via[tolvane::world::Level::index(nx, ny)] = first == 4 ? d : first;
            queue.push_back({nx, ny});
        }
    }
    return std::nullopt;
}

// Random movement with an occasional level-up choice, as a wandering player.
std::vector<PlayerAction> random_run(std::uint32_t seed, std::size_t count) {
    std::mt19937 gen(seed);
    std::vector<PlayerAction> actions;
    actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (gen() % 50 == 0) actions.push_back(PlayerAction::level_up(static_cast<Stat>(gen() % 3)));
        else actions.push_back(random_move(gen));
    }
    return actions;
}

// What the player does once it stops delving.
enum class Afterwards { Wander, Linger };

// A player who heads for the rope of every level (and the Hoard at the
// bottom), fighting whatever stands in the way, and then either wanders at
// random or stays put, bumping into whatever lies above, until `count`
// actions were made. Such runs reach the deepest level, where every Superior
// Metal Being fires a beam every fourth round that strikes everything in its
// cross, corpses included, and fills the log fastest.
std::vector<PlayerAction> delving_run(std::uint64_t seed, std::size_t count, Afterwards afterwards) {
    std::mt19937 gen(static_cast<std::uint32_t>(seed));
    Dungeon dungeon = Dungeon::create(seed);
    bool delving = true;
    while (dungeon.actions.size() < count) {
        PlayerAction action = afterwards == Afterwards::Wander ? random_move(gen) : PlayerAction::up();
        if (dungeon.level_up_pending) {
            action = PlayerAction::level_up(Stat::Leg);
        } else if (delving) {
            const TileKind goal = dungeon.level_index == 3 ? TileKind::Hoard : TileKind::Rope;
            const auto step = step_toward(dungeon, goal);
            // The lingering player walks on after its death, as only a crafted
            // record can: the replay applies every recorded move.
            const bool walks = afterwards == Afterwards::Linger || !dungeon.player_dead();
            if (step && walks) action = *step;
            else delving = false;
        }
        tolvane::world::apply(dungeon, action);
        // Deep enough: the lingering player stays at the top of the last level.
        if (afterwards == Afterwards::Linger && dungeon.level_index == 3 && !dungeon.level_up_pending)
            delving = false;
    }
    return dungeon.actions;
}

// The first actions of `run` that fill a record of exactly `limit` bytes.
std::vector<std::uint8_t> record_of_size(std::uint64_t seed, const std::vector<PlayerAction>& run,
                                         std::size_t limit) {
    DungeonSave save{tolvane::world::version_banner(), seed, {}};
    // Header: banner (27), seed, count (5 bytes for any count near a million).
    std::size_t size = 27 + tolvane::world::codec::compact_size(seed) + 5;
    for (std::size_t i = 0; size < limit; ++i) {
        PlayerAction action = i < run.size() ? run[i] : PlayerAction::up();
        std::size_t width = action.kind == ActionKind::LevelUp ? 2 : 1;
        if (size + width > limit) action = PlayerAction::up(), width = 1;
        save.actions.push_back(action);
        size += width;
    }
    return tolvane::world::encode_save(save);
}

}  // namespace
