/*
 * Saves a run to a single file and brings it back, logging each attempt and its outcome to the
 * game's diagnostics. Encoding, file writing and replay are left to helpers, whose failures are
 * handed to the caller as a status.
 */
#include "presentation/modes/quicksave.hpp"

#include <utility>

#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"
#include "world/record_file.hpp"
#include "world/run_record.hpp"

namespace tolvane::presentation {

Status quicksave(const Dungeon& dungeon, const std::filesystem::path& path) {
    auto& log = diagnostics::game();
    log.info("Quicksaving game to {}...", path.string());
    const Status status = write_file_atomically(path, to_save_bytes(dungeon));
    if (!status) {
        log.error("Failed quicksaving to {}.", path.string());
        return status;
    }
    log.info("Game quicksaved to {}!", path.string());
    return status;
}

Status quickload(Dungeon& dungeon, const std::filesystem::path& path) {
    auto& log = diagnostics::game();
    log.info("Loading quicksave from {}...", path.string());
    auto loaded = load_run_record(path);
    if (!loaded) {
        // The record every failed load writes, then why, in a record of its own.
        log.error("Error loading quicksave from {}.", path.string());
        log.error("{}: {}", path.string(), loaded.error());
        return Error{loaded.error()};
    }
    // Reached once the whole record has loaded into a separate result, so a failed load returns
    // before the caller's dungeon is assigned.
    dungeon = std::move(loaded).value();
    log.info("Quicksave loaded from {}!", path.string());
    return Done{};
}

}  // namespace tolvane::presentation
