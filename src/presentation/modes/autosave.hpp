#pragma once
// The run kept when the game is left with a run still going. Like the
// quicksave it is only a run record (seed and actions), written crash-safely,
// but it has a file of its own so that leaving never overwrites the player's
// quicksave. The next plain start (no chosen seed, daily run or record to
// watch) resumes it.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "world/dungeon.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

inline constexpr std::string_view kAutosavePath = "tolvane-autosave.bin";

// A run is worth keeping when the player has acted in it and it has not ended
// (neither dead nor holding the great treasure).
bool run_in_progress(const Dungeon& dungeon);

// Writes the run record to `path` through a temporary file, fsynced and
// renamed over it; a failure leaves the previous file whole.
Status write_autosave(const Dungeon& dungeon, const std::filesystem::path& path);

// The run at `path` rebuilt by replaying its record, when the file is there,
// holds a valid record and that run is still in progress; nothing otherwise
// (a damaged file is left where it is, and the reason is logged).
std::optional<Dungeon> resume_autosave(const std::filesystem::path& path);

// Removes the file; a file that is not there is no failure.
Status remove_autosave(const std::filesystem::path& path);

}  // namespace tolvane::presentation
