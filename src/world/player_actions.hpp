#pragma once
// The one place that says what the player may do now and how an action is
// applied. Live play, quickload, the leaderboard's verification, the tool,
// the tests and the benchmarks all go through here, so none of them can
// disagree on the order of perform and descent.
#include <span>

#include "world/dungeon.hpp"
#include "world/turn_events.hpp"

namespace tolvane::world {

// Whether the player may take the action now: nothing while standing on the
// rope; a movement only with no level-up pending and the player standing; a
// level-up only while one is pending.
bool action_allowed(const Dungeon& dungeon, PlayerAction action);

// Performs the action and then the descent a replay makes at once: a player
// left standing on the rope climbs down. Events go to `events` when given.
void apply(Dungeon& dungeon, PlayerAction action, TurnEvents* events = nullptr);

// Applies every action in order, recording no events.
void apply_all(Dungeon& dungeon, std::span<const PlayerAction> actions);

}  // namespace tolvane::world
