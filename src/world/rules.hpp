#pragma once
// The rules of the game: stepping, striking with one d6, beams, lock picking,
// training. The number and order of dice below are part of every recorded run.
#include <cstdint>
#include <vector>

#include "world/fighter.hpp"
#include "world/game_log.hpp"
#include "world/level.hpp"
#include "world/rng.hpp"
#include "world/turn_events.hpp"

namespace tolvane {

// What a fighter acts on during its turn. The actor itself is not in
// `fighters`: the Dummy placeholder holds its slot meanwhile.
struct TurnContext {
    std::vector<Fighter>& fighters;
    Level& level;
    Rng& rng;
    GameLog& log;
    std::uint64_t round;
    // Where the turn's events go; none for a replay.
    TurnEvents* events = nullptr;
    // The slot the acting fighter was taken out of.
    std::size_t actor_slot = 0;
};

std::int32_t roll_d6(Rng& rng);

void step(Fighter& actor, std::int32_t dx, std::int32_t dy, TurnContext& context);
void strike(Fighter& target, const Fighter& attacker, TurnContext& context);
void fire_beams(Fighter& actor, TurnContext& context);

// Adds one training event for the stat; only fighters with training grow.
void train(Fighter& fighter, Stat stat, GameLog& log, std::uint64_t round);

// The +2 level-up bonus (Arm, Leg, or Finger for any other stat).
void apply_level_up(Fighter& fighter, Stat stat);

}  // namespace tolvane
