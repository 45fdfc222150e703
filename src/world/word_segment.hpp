#pragma once
// One run of catalogue words and what those words are. How a role looks
// (size, face, colour) is for whoever draws it to decide.
#include <cstdint>
#include <string>

namespace tolvane::world {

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
};

struct WordSegment {
    std::string text;  // UTF-8
    TextRole role = TextRole::Body;
    friend bool operator==(const WordSegment&, const WordSegment&) = default;
};

}  // namespace tolvane::world
