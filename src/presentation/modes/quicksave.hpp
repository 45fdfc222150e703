#pragma once
// The single save slot behind F5 and F9. Saving writes the run record (seed and
// actions); loading rebuilds the whole dungeon by replaying that record, so the
// file never holds game state of its own. Both report only through diagnostic
// records and leave the running game untouched when they fail.
#include <filesystem>
#include <string_view>

#include "world/dungeon.hpp"
#include "base/result.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

inline constexpr std::string_view kQuicksavePath = "tolvane-quicksave.bin";

// Writes the dungeon's run record to `path`. The bytes go to a temporary file in
// the same directory, which is fsynced and then renamed over `path`, and the
// directory is fsynced; a failure at any point leaves the previous save whole.
Status quicksave(const Dungeon& dungeon,
                 const std::filesystem::path& path = std::filesystem::path(kQuicksavePath));

// Reads and replays the record at `path` and replaces `dungeon` with the result.
// On any failure (missing file, not a regular file, too large, read error, not
// a record) `dungeon` is unchanged and the error gives the reason, without the
// path, in words a player understands.
Status quickload(Dungeon& dungeon,
                 const std::filesystem::path& path = std::filesystem::path(kQuicksavePath));

}  // namespace tolvane::presentation
