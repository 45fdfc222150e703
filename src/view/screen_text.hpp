#pragma once
// The texts the screens show that are not the log: buttons, headers, prompts
// and panels. A screen names a text by a value whose kind selects the wording
// and whose fields carry the numbers and names to fill in; the words come out
// as runs, each tagged with the role it plays (how a role looks is decided in
// text_style.hpp).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "world/fighter.hpp"
#include "world/word_segment.hpp"

namespace tolvane::view {

namespace screen {
// One character of the name entry; `idle` marks the cursor of a slot that is
// not the one being typed.
struct Glyph { char32_t character = 0; bool idle = false; friend bool operator==(const Glyph&, const Glyph&) = default; };
struct FighterInfo { std::int32_t max_health = 0, health = 0, arm = 0, leg = 0, finger = 0; std::uint64_t id = 0; world::FighterName name; friend bool operator==(const FighterInfo&, const FighterInfo&) = default; };
struct PlayerIncapacitated { world::FighterName name; friend bool operator==(const PlayerIncapacitated&, const PlayerIncapacitated&) = default; };
struct TreasureFound { friend bool operator==(const TreasureFound&, const TreasureFound&) = default; };
struct ConfirmButton { friend bool operator==(const ConfirmButton&, const ConfirmButton&) = default; };
struct EraseButton { friend bool operator==(const EraseButton&, const EraseButton&) = default; };
struct NamePrompt { friend bool operator==(const NamePrompt&, const NamePrompt&) = default; };
struct NewRunButton { friend bool operator==(const NewRunButton&, const NewRunButton&) = default; };
struct QuitButton { friend bool operator==(const QuitButton&, const QuitButton&) = default; };
struct SubmitButton { friend bool operator==(const SubmitButton&, const SubmitButton&) = default; };
struct LevelIntro { std::uint32_t depth = 0; friend bool operator==(const LevelIntro&, const LevelIntro&) = default; };
struct StatDescription { world::Stat stat = world::Stat::Arm; friend bool operator==(const StatDescription&, const StatDescription&) = default; };
struct StatChoice { world::Stat stat = world::Stat::Arm; friend bool operator==(const StatChoice&, const StatChoice&) = default; };
struct LeaderboardsTitle { friend bool operator==(const LeaderboardsTitle&, const LeaderboardsTitle&) = default; };
struct LeaderboardsEmpty { friend bool operator==(const LeaderboardsEmpty&, const LeaderboardsEmpty&) = default; };
struct NameHeader { friend bool operator==(const NameHeader&, const NameHeader&) = default; };
struct TreasureHeader { friend bool operator==(const TreasureHeader&, const TreasureHeader&) = default; };
struct FinishTimeHeader { friend bool operator==(const FinishTimeHeader&, const FinishTimeHeader&) = default; };
struct EntryName { std::array<char32_t, 3> characters{}; friend bool operator==(const EntryName&, const EntryName&) = default; };
struct EntryTreasure { std::int32_t treasure = 0; friend bool operator==(const EntryTreasure&, const EntryTreasure&) = default; };
struct EntryFinishTime { std::optional<std::uint64_t> rounds; friend bool operator==(const EntryFinishTime&, const EntryFinishTime&) = default; };
struct SortByButton { friend bool operator==(const SortByButton&, const SortByButton&) = default; };
// The line over a seeded run's table: the seed, and for the day's seed its
// date (the seed is the date as YYYYMMDD). `all_runs` when the server keeps
// no table per seed and the whole table stands in for it.
struct SeedHeading { std::uint64_t seed = 0; bool daily = false; bool all_runs = false; friend bool operator==(const SeedHeading&, const SeedHeading&) = default; };
// The button that switches a seeded run's table screen to the other table:
// to all runs while the seed's table is shown, back to it otherwise.
struct TableSwitchButton { bool showing_seed = true; friend bool operator==(const TableSwitchButton&, const TableSwitchButton&) = default; };
}  // namespace screen

using ScreenText = std::variant<screen::Glyph, screen::FighterInfo, screen::PlayerIncapacitated, screen::TreasureFound,
                                screen::ConfirmButton, screen::EraseButton, screen::NamePrompt, screen::NewRunButton,
                                screen::QuitButton, screen::SubmitButton, screen::LevelIntro, screen::StatDescription,
                                screen::StatChoice, screen::LeaderboardsTitle, screen::LeaderboardsEmpty,
                                screen::NameHeader, screen::TreasureHeader, screen::FinishTimeHeader,
                                screen::EntryName, screen::EntryTreasure, screen::EntryFinishTime,
                                screen::SortByButton, screen::SeedHeading, screen::TableSwitchButton>;

// What a run of words is, on any screen or in the log.
enum class TextRole : std::uint8_t {
    Body,               // ordinary running text
    Heading,            // the first line of a panel or screen
    Detail,             // the arithmetic behind an event, under its line
    UnlockRequirement,  // what a failed unlock would have needed
    Miss,               // a blow that missed
    Training,           // a stat grown by use
    Description,        // the long explanation of a stat
    HealthLow,          // health at or below a third of the maximum
    HealthMiddle,       // health above a third, up to two thirds
    HealthHigh,         // health above two thirds
    HealthMaximum,      // the "/max" after the health value
    Prompt,             // the request for the player's name
    NameCharacter,   // a character of the name being typed, or the cursor on the slot being typed
    NameCursorIdle,  // the cursor on a slot that is not being typed
    Title,           // the leaderboard title
    ColumnHeader,    // a leaderboard column header
    TableCell,       // a value in a leaderboard row
    MainButton,      // the label of the button that confirms a screen
    Button,          // the label of an ordinary button
    SmallButton,     // the label of a button with a longer or secondary label
    Timestamp,       // the in-world time before a log entry
};

struct WordRun {
    std::string text;  // UTF-8
    TextRole role = TextRole::Body;
    friend bool operator==(const WordRun&, const WordRun&) = default;
};

std::vector<WordRun> screen_words(const ScreenText& text);

// Appends the runs instead of returning a new list (panels and buttons are
// worded every frame).
void append_screen_words(const ScreenText& text, std::vector<WordRun>& out);

// The role a run of a log text plays on screen.
TextRole log_text_role(world::LogRole role);

// HealthLow at or below a third of the maximum, HealthHigh above two thirds,
// HealthMiddle between (thirds rounded toward zero).
TextRole health_role(std::int64_t health, std::int64_t max_health);

}  // namespace tolvane::view
