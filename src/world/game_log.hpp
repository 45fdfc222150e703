#pragma once
// What happened in the run, round by round, with the round as in-world time.
#include <cstdint>
#include <string>
#include <vector>

#include "world/message.hpp"

namespace tolvane {

struct LogEntry {
    std::uint64_t time = 0;
    Message message;
    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

struct GameLog {
    std::vector<LogEntry> entries;

    void push(std::uint64_t time, Message message);
    friend bool operator==(const GameLog&, const GameLog&) = default;
};

// " ::: 21XX-03-{day} T {hh}:{mm}:{ss} :::\n" for a round number.
std::string timestamp_text(std::uint64_t time);

}  // namespace tolvane
