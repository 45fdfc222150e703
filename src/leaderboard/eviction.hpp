#pragma once
// Which connection gives its place up when the server is full: among those
// still without a complete request, the one that has sent the fewest bytes,
// and of those the oldest. Idle and trickling connections go before an upload
// under way, so a flood of them cannot push a real submission out.
#include <cstddef>
#include <optional>

namespace tolvane::leaderboard {

// `received(i)` gives the bytes the i-th waiting connection (oldest first) has
// sent of its request; `count` connections wait. Nothing when none waits.
template <typename Received>
std::optional<std::size_t> pick_eviction(std::size_t count, Received&& received) {
    std::optional<std::size_t> victim;
    std::size_t least = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t sent = received(i);
        if (!victim || sent < least) {
            victim = i;
            least = sent;
            if (least == 0) break;  // none can have sent less, and this is the oldest of those
        }
    }
    return victim;
}

}  // namespace tolvane::leaderboard
