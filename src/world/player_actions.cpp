/*
 * Checks an action against the dungeon's present state and, separately, carries it out: apply
 * never consults action_allowed, so a caller that needs the check makes it first.
 */
#include "world/player_actions.hpp"

namespace tolvane::world {

bool action_allowed(const Dungeon& dungeon, PlayerAction action) {
    const Fighter& player = dungeon.player();
    if (dungeon.current_level().tile_at(player.x, player.y).kind == TileKind::Rope) return false;
    if (action.is_movement()) return !dungeon.level_up_pending && !dungeon.player_dead();
    // An action that is not a movement counts as a level-up here.
    return dungeon.level_up_pending;
}

void apply(Dungeon& dungeon, PlayerAction action, TurnEvents* events) {
    dungeon.perform(action, events);
    dungeon.descend();
}

void apply_all(Dungeon& dungeon, std::span<const PlayerAction> actions) {
    dungeon.actions.reserve(dungeon.actions.size() + actions.size());
    for (const PlayerAction& action : actions) apply(dungeon, action);
}

}  // namespace tolvane::world
