#pragma once
// The catalogue of every text the game shows: a Message becomes its words,
// each run tagged with the role it plays.
#include <cstdint>
#include <vector>

#include "world/message.hpp"
#include "world/word_segment.hpp"

namespace tolvane::world {

std::vector<WordSegment> localize(const Message& message);

// Appends the segments instead of returning a new list (the log panel words
// many entries per frame into one list).
void localize_into(const Message& message, std::vector<WordSegment>& out);

// HealthLow at or below a third of the maximum, HealthHigh above two thirds,
// HealthMiddle between (thirds rounded toward zero).
TextRole health_role(std::int64_t health, std::int64_t max_health);

}  // namespace tolvane::world
