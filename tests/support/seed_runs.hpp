#pragma once
// Runs of one seed played in different styles, for the seed tables and the
// copy check: players who open alike and then go their own ways, and a
// player who takes over another's run near its end.
//
// A style is the goal-seeking bot of run_fixtures.hpp for the first `shared`
// actions, then a detour of a few moves drawn from the style's own generator
// (std::mt19937, fixed by the standard; never the run's generator), then the
// bot again until the run ends. Style 0 makes no detour: the bot alone.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "leaderboard/entry.hpp"
#include "support/run_fixtures.hpp"
#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane::testing {

inline bool run_ended(const world::Dungeon& dungeon) { return dungeon.player_dead() || dungeon.treasure_found(); }

// Plays on from the dungeon as it stands: `detour` moves of `style` (none for
// style 0), then the bot, until the run ends or holds `max_actions` actions.
inline PlayedRun play_on(world::Dungeon dungeon, std::uint32_t style, std::size_t detour = 12,
                         std::size_t max_actions = 5000) {
    std::mt19937 moves(style);
    std::size_t detoured = 0;
    while (dungeon.actions.size() < max_actions && !run_ended(dungeon)) {
        world::PlayerAction action = world::PlayerAction::level_up(world::Stat::Leg);
        if (!dungeon.level_up_pending) {
            if (style != 0 && detoured < detour) {
                action = world::PlayerAction{static_cast<world::ActionKind>(moves() % 4)};
                ++detoured;
            } else {
                action = next_step_toward_goal(dungeon);
            }
        }
        world::apply(dungeon, action);
    }
    return {world::to_save_bytes(dungeon), std::move(dungeon)};
}

// The first `count` actions of `run`'s seed as `run` played them.
inline world::Dungeon replay_first(const PlayedRun& run, std::size_t count) {
    world::Dungeon dungeon = world::Dungeon::create(run.dungeon.seed);
    for (std::size_t i = 0; i < count && i < run.dungeon.actions.size(); ++i) world::apply(dungeon, run.dungeon.actions[i]);
    return dungeon;
}

// `seed` played in `style`, sharing the bot's first `shared` actions.
inline PlayedRun play_styled(std::uint64_t seed, std::uint32_t style, std::size_t shared) {
    PlayedRun opening = play_run(seed, shared);
    return play_on(std::move(opening.dungeon), style);
}

// How many actions two runs begin with alike.
inline std::size_t shared_actions(const PlayedRun& a, const PlayedRun& b) {
    const auto& x = a.dungeon.actions;
    const auto& y = b.dungeon.actions;
    return static_cast<std::size_t>(std::mismatch(x.begin(), x.end(), y.begin(), y.end()).first - x.begin());
}

// A run taken over `before_end` actions before `run`'s end and finished in
// `style`: what a watcher who pressed End and played on would submit.
inline PlayedRun take_over(const PlayedRun& run, std::size_t before_end, std::uint32_t style) {
    return play_on(replay_first(run, run.dungeon.actions.size() - before_end), style, 4);
}

// The row the server makes of a run submitted under `name`.
inline leaderboard::LeaderboardEntry entry_of(const PlayedRun& run, const char (&name)[4]) {
    leaderboard::LeaderboardEntry entry;
    entry.name = leaderboard::name_from_ascii(name);
    entry.treasure = run.dungeon.player_treasure();
    if (!run.dungeon.player_dead()) entry.rounds = run.dungeon.round;
    entry.size = run.bytes.size();
    return entry;
}

// A seed on which `styles` all end, each pair of them shares at least
// `shared` and fewer than 100 opening actions, and every run is long enough
// (over 150 actions) that its shared opening is far from 90% of it.
struct StyledSeed {
    std::uint64_t seed = 0;
    std::vector<PlayedRun> runs;  // one per style, in the order given
};
inline std::optional<StyledSeed> find_styled_seed(std::uint64_t first_seed, const std::vector<std::uint32_t>& styles,
                                                  std::size_t shared, int seeds = 200) {
    for (std::uint64_t seed = first_seed; seed < first_seed + seeds; ++seed) {
        StyledSeed found{seed, {}};
        bool fits = true;
        for (const std::uint32_t style : styles) {
            PlayedRun run = play_styled(seed, style, shared);
            if (!run_ended(run.dungeon) || run.dungeon.actions.size() <= 150) {
                fits = false;
                break;
            }
            found.runs.push_back(std::move(run));
        }
        for (std::size_t i = 0; fits && i < found.runs.size(); ++i)
            for (std::size_t j = i + 1; fits && j < found.runs.size(); ++j) {
                const std::size_t alike = shared_actions(found.runs[i], found.runs[j]);
                fits = alike >= shared && alike < 100;
            }
        if (fits) return found;
    }
    return std::nullopt;
}

}  // namespace tolvane::testing
