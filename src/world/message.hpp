#pragma once
// What happened in a turn, as the game log keeps it: the facts of the event,
// worded only when shown or printed (see localization.hpp).
#include <cstdint>
#include <variant>

#include "world/fighter.hpp"

namespace tolvane::world {

namespace msg {
struct Hit { std::int32_t damage = 0, roll = 0, arm = 0, leg = 0; FighterName attacker, target; friend bool operator==(const Hit&, const Hit&) = default; };
struct Miss { std::int32_t roll = 0, arm = 0, leg = 0; FighterName attacker, target; friend bool operator==(const Miss&, const Miss&) = default; };
struct Incapacitated { FighterName name; friend bool operator==(const Incapacitated&, const Incapacitated&) = default; };
struct DoorUnlocked { std::int32_t lock = 0, roll = 0, finger = 0; friend bool operator==(const DoorUnlocked&, const DoorUnlocked&) = default; };
struct UnlockFailed { std::int32_t lock = 0, roll = 0, finger = 0; friend bool operator==(const UnlockFailed&, const UnlockFailed&) = default; };
struct StatTrained { Stat stat = Stat::Arm; FighterName name; friend bool operator==(const StatTrained&, const StatTrained&) = default; };
}  // namespace msg

// Only what the rules write into the log is a world message: a replay, the
// server and the tool need these and nothing a screen shows. The variant
// order is the kind the packed log stores (Hit 0 ... StatTrained 5).
using Message = std::variant<msg::Hit, msg::Miss, msg::Incapacitated, msg::DoorUnlocked, msg::UnlockFailed,
                             msg::StatTrained>;

}  // namespace tolvane::world
