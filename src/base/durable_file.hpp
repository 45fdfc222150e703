#pragma once
// Whole-file reads and crash-safe whole-file writes, for the run records the
// game and the tool keep on disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace tolvane {

// Writes a temporary file next to `path`, syncs it, renames it over `path` and
// syncs the directory: `path` holds either its old bytes or all of the new
// ones, even across a crash. On failure the temporary file is removed; after
// a success, so are temporary files of `path` that a process which has since
// died left behind (a crash between write and rename).
//
// Once the rename is done the new bytes are in place, so a failed directory
// sync is not a failed save: it goes to `warning` when one is given (else to
// the diagnostics) and the result is success.
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             std::optional<std::string>* warning = nullptr);

// The whole content of a file; interrupted reads are repeated.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

// Syncs a directory so that a rename or a new entry in it survives a crash.
Status sync_directory(const std::filesystem::path& directory);

}  // namespace tolvane
