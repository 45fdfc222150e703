#pragma once
// One run of a log text and what those words are. How a role looks (size,
// face, colour) is for whoever shows the log to decide.
#include <cstdint>
#include <string>

namespace tolvane::world {

enum class LogRole : std::uint8_t {
    Body,               // the event itself
    Detail,             // the arithmetic behind an event, under its line
    UnlockRequirement,  // what a failed unlock would have needed
    Miss,               // a blow that missed
    Training,           // a stat grown by use
};

struct WordSegment {
    std::string text;  // UTF-8
    LogRole role = LogRole::Body;
    friend bool operator==(const WordSegment&, const WordSegment&) = default;
};

}  // namespace tolvane::world
