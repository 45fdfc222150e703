#pragma once
// Whole-file reads and crash-safe whole-file writes, for the run records the
// game and the tool keep on disk.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.hpp"

namespace tolvane {

// Writes a temporary file next to `path`, syncs it, renames it over `path` and
// syncs the directory: `path` holds either its old bytes or all of the new
// ones, even across a crash. On failure the temporary file is removed.
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The whole content of a file; interrupted reads are repeated.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

// Syncs a directory so that a rename or a new entry in it survives a crash.
Status sync_directory(const std::filesystem::path& directory);

}  // namespace tolvane
