#include "world/game_log.hpp"

#include <fmt/format.h>

#include <utility>

namespace tolvane {

void GameLog::push(std::uint64_t time, Message message) {
    entries.push_back(LogEntry{time, std::move(message)});
}

std::string timestamp_text(std::uint64_t time) {
    // Each part is taken from the round number on its own, with no carry into
    // the next: the clock is a decoration, not a calendar.
    const std::uint64_t day = time / 86400 + 20;
    const std::uint64_t hour = (time / 3600 + 5) % 24;
    const std::uint64_t minute = (time / 60 + 31) % 60;
    const std::uint64_t second = time % 60;
    return fmt::format(" ::: 21XX-03-{} T {:02}:{:02}:{:02} :::\n", day, hour, minute, second);
}

}  // namespace tolvane
