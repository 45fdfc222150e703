/*
 * Decides whether a run is worth keeping, writes it as save bytes and reads it back, with the same
 * progress test for the callers that save and for the load. Failures come back as a Status or an
 * empty optional and are mostly logged here.
 */
#include "presentation/modes/autosave.hpp"

#include <system_error>
#include <utility>

#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"
#include "world/record_file.hpp"
#include "world/run_record.hpp"

namespace tolvane::presentation {

bool run_in_progress(const Dungeon& dungeon) {
    return !dungeon.actions.empty() && !dungeon.player_dead() && !dungeon.treasure_found();
}

Status write_autosave(const Dungeon& dungeon, const std::filesystem::path& path) {
    const Status status = write_file_atomically(path, to_save_bytes(dungeon));
    if (!status) {
        diagnostics::game().error("Could not keep the run in {}: {}", path.string(), status.error());
    } else {
        diagnostics::game().info("Run kept in {} for the next start.", path.string());
    }
    return status;
}

std::optional<Dungeon> resume_autosave(const std::filesystem::path& path) {
    std::error_code error;
    // With the error code given, exists answers false when the path cannot be examined, so that
    // case too ends quietly with no run.
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    // The same checked reader as every record read from a path: a kept run
    // that became a pipe or a huge file is refused, not read.
    auto loaded = load_run_record(path);
    if (!loaded) {
        diagnostics::game().warn("Could not resume the kept run {}: {}", path.string(), loaded.error());
        return std::nullopt;
    }
    // A valid record of a finished run, or of one without actions, is dropped without a log line.
    if (!run_in_progress(loaded.value())) return std::nullopt;
    return std::move(loaded).value();
}

Status remove_autosave(const std::filesystem::path& path) {
    std::error_code error;
    // A missing file makes remove return false but leaves error clear, so only error is tested.
    std::filesystem::remove(path, error);
    if (error) return Error{error.message()};
    return Done{};
}

}  // namespace tolvane::presentation
