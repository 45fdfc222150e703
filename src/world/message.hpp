#pragma once
// A named text with its values. The log stores these and words them only when
// drawn (see localization.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "world/fighter.hpp"

namespace tolvane::world {

namespace msg {
// One character of the name entry; `idle` marks the cursor of a slot that is
// not the one being typed.
struct Glyph { char32_t character = 0; bool idle = false; friend bool operator==(const Glyph&, const Glyph&) = default; };
struct Hit { std::int32_t damage = 0, roll = 0, arm = 0, leg = 0; FighterName attacker, target; friend bool operator==(const Hit&, const Hit&) = default; };
struct Miss { std::int32_t roll = 0, arm = 0, leg = 0; FighterName attacker, target; friend bool operator==(const Miss&, const Miss&) = default; };
struct Incapacitated { FighterName name; friend bool operator==(const Incapacitated&, const Incapacitated&) = default; };
struct DoorUnlocked { std::int32_t lock = 0, roll = 0, finger = 0; friend bool operator==(const DoorUnlocked&, const DoorUnlocked&) = default; };
struct UnlockFailed { std::int32_t lock = 0, roll = 0, finger = 0; friend bool operator==(const UnlockFailed&, const UnlockFailed&) = default; };
struct FighterInfo { std::int32_t max_health = 0, health = 0, arm = 0, leg = 0, finger = 0; std::uint64_t id = 0; FighterName name; friend bool operator==(const FighterInfo&, const FighterInfo&) = default; };
struct PlayerIncapacitated { FighterName name; friend bool operator==(const PlayerIncapacitated&, const PlayerIncapacitated&) = default; };
struct TreasureFound { friend bool operator==(const TreasureFound&, const TreasureFound&) = default; };
struct ConfirmButton { friend bool operator==(const ConfirmButton&, const ConfirmButton&) = default; };
struct EraseButton { friend bool operator==(const EraseButton&, const EraseButton&) = default; };
struct NamePrompt { friend bool operator==(const NamePrompt&, const NamePrompt&) = default; };
struct NewRunButton { friend bool operator==(const NewRunButton&, const NewRunButton&) = default; };
struct QuitButton { friend bool operator==(const QuitButton&, const QuitButton&) = default; };
struct SubmitButton { friend bool operator==(const SubmitButton&, const SubmitButton&) = default; };
struct LevelIntro { std::uint32_t depth = 0; friend bool operator==(const LevelIntro&, const LevelIntro&) = default; };
struct StatDescription { Stat stat = Stat::Arm; friend bool operator==(const StatDescription&, const StatDescription&) = default; };
struct StatChoice { Stat stat = Stat::Arm; friend bool operator==(const StatChoice&, const StatChoice&) = default; };
struct StatTrained { Stat stat = Stat::Arm; FighterName name; friend bool operator==(const StatTrained&, const StatTrained&) = default; };
struct LeaderboardsTitle { friend bool operator==(const LeaderboardsTitle&, const LeaderboardsTitle&) = default; };
struct LeaderboardsEmpty { friend bool operator==(const LeaderboardsEmpty&, const LeaderboardsEmpty&) = default; };
struct NameHeader { friend bool operator==(const NameHeader&, const NameHeader&) = default; };
struct TreasureHeader { friend bool operator==(const TreasureHeader&, const TreasureHeader&) = default; };
struct FinishTimeHeader { friend bool operator==(const FinishTimeHeader&, const FinishTimeHeader&) = default; };
struct EntryName { std::array<char32_t, 3> characters{}; friend bool operator==(const EntryName&, const EntryName&) = default; };
struct EntryTreasure { std::int32_t treasure = 0; friend bool operator==(const EntryTreasure&, const EntryTreasure&) = default; };
struct EntryFinishTime { std::optional<std::uint64_t> rounds; friend bool operator==(const EntryFinishTime&, const EntryFinishTime&) = default; };
struct SortByButton { friend bool operator==(const SortByButton&, const SortByButton&) = default; };
}  // namespace msg

// The variant order is the message tag (Glyph 0 ... SortByButton 27).
using Message = std::variant<msg::Glyph, msg::Hit, msg::Miss, msg::Incapacitated, msg::DoorUnlocked,
                             msg::UnlockFailed, msg::FighterInfo, msg::PlayerIncapacitated,
                             msg::TreasureFound, msg::ConfirmButton, msg::EraseButton,
                             msg::NamePrompt, msg::NewRunButton, msg::QuitButton,
                             msg::SubmitButton, msg::LevelIntro, msg::StatDescription,
                             msg::StatChoice, msg::StatTrained, msg::LeaderboardsTitle,
                             msg::LeaderboardsEmpty, msg::NameHeader, msg::TreasureHeader,
                             msg::FinishTimeHeader, msg::EntryName, msg::EntryTreasure,
                             msg::EntryFinishTime, msg::SortByButton>;

}  // namespace tolvane::world
