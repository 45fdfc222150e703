/*
 * Turns a path into a run record at one of three depths: decoded, replayed, or replayed and
 * verified. Each loader gets the file's bytes through read_record_file first, hands them to one
 * decoding call, and stops at the first failure.
 */
#include "world/record_file.hpp"

#include <string>
#include <utility>

#include "base/bounded_file.hpp"

namespace tolvane::world {

Error not_a_run_record(std::string_view decoding_error) {
    return Error{"not a Tolvane run record: " + std::string(decoding_error)};
}

Result<std::vector<std::uint8_t>> read_record_file(const std::filesystem::path& path) {
    return read_bounded_file(path, kMaxRecordFileBytes);
}

Result<DungeonSave> read_run_record(const std::filesystem::path& path) {
    auto bytes = read_record_file(path);
    // A read error keeps its own message; only bytes that were read and then refused get the
    // not_a_run_record wording.
    if (!bytes) return Error{bytes.error()};
    auto save = decode_save(bytes.value());
    if (!save) return not_a_run_record(save.error());
    // Moves the decoded save out of the Result instead of copying it.
    return std::move(save).value();
}

Result<Dungeon> load_run_record(const std::filesystem::path& path, LogMode log_mode) {
    auto bytes = read_record_file(path);
    if (!bytes) return Error{bytes.error()};
    auto dungeon = from_save_bytes(bytes.value(), log_mode);
    if (!dungeon) return not_a_run_record(dungeon.error());
    return std::move(dungeon).value();
}

Result<VerifiedReplay> load_and_verify_run_record(const std::filesystem::path& path) {
    auto bytes = read_record_file(path);
    if (!bytes) return Error{bytes.error()};
    auto replay = replay_and_verify(bytes.value(), LogMode::CountOnly);
    if (!replay) return not_a_run_record(replay.error());
    return std::move(replay).value();
}

}  // namespace tolvane::world
