#pragma once
// Run records read from a path: the quickload, `tolvane --replay` and the
// tool's commands all read them here, with the same checks and the same words
// for what is wrong.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "world/dungeon.hpp"
#include "world/run_record.hpp"
#include "world/run_verification.hpp"

namespace tolvane::world {

// The largest run record the game reads from a file, as the leaderboard
// accepts no larger one; a real run stays far below it.
inline constexpr std::size_t kMaxRecordFileBytes = 1'000'000;

// The error for bytes that do not decode as a record: says so in words a
// player understands, then gives the decoder's own for whoever digs further.
Error not_a_run_record(std::string_view decoding_error);

// The bytes of a run record file: a regular file of at most
// kMaxRecordFileBytes, else an error that says why (see read_bounded_file).
// Neither this nor the functions below name the file in their errors: the
// caller does, with what it was reading it for.
Result<std::vector<std::uint8_t>> read_record_file(const std::filesystem::path& path);

// read_record_file, then decoded (not replayed).
Result<DungeonSave> read_run_record(const std::filesystem::path& path);

// read_record_file, then decoded and replayed into the dungeon it records.
Result<Dungeon> load_run_record(const std::filesystem::path& path, LogMode log_mode = LogMode::Keep);

// read_record_file, then replayed and judged as the leaderboard judges a
// submission; the log's entries are only counted.
Result<VerifiedReplay> load_and_verify_run_record(const std::filesystem::path& path);

}  // namespace tolvane::world
