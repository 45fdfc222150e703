#pragma once
// The turn played by scanning the whole fighter list, as a reference for the
// dungeon's indexed turn (see reference_turn.cpp).
#include "world/dungeon.hpp"
#include "world/turn_events.hpp"

namespace tolvane::world::reference {

// perform and the descent a replay makes after it, as player_actions' apply.
void apply(Dungeon& dungeon, PlayerAction action, TurnEvents* events = nullptr);

}  // namespace tolvane::world::reference
