#pragma once
// The wording of the log's messages: a Message becomes its words, each run
// tagged with the role it plays. The log panel and the tool's printed log
// both word entries through here, so they read the same.
#include <vector>

#include "world/message.hpp"
#include "world/word_segment.hpp"

namespace tolvane::world {

std::vector<WordSegment> localize(const Message& message);

// Appends the segments instead of returning a new list (the log panel words
// many entries per frame into one list).
void localize_into(const Message& message, std::vector<WordSegment>& out);

}  // namespace tolvane::world
