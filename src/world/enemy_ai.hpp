#pragma once
// The enemies' decisions: small, local, with no path finding.
#include "world/fighter.hpp"
#include "world/rules.hpp"

namespace tolvane::world {

// One decision of the acting fighter and its action. The fighter and its
// behaviour are out of their slots while this runs.
void act(Fighter& actor, Behaviour& behaviour, TurnContext& context);

// One random step attempt (used by Retaliate, Wander and Hunt).
void wander(Fighter& actor, TurnContext& context);

}  // namespace tolvane::world
