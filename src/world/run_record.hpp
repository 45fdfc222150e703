#pragma once
// The run record: the version banner, the seed and the player's actions. It is
// the quicksave's content and what the leaderboard receives; reading one back
// always rebuilds the dungeon by replaying the actions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/dungeon.hpp"
#include "base/result.hpp"

namespace tolvane::world {

inline constexpr std::string_view kVersion = "1.0.0";

// A record's claimed action count is only a promise: a short input may claim
// billions. Readers take room for this many up front; the rest grows as
// actions really arrive.
inline constexpr std::uint64_t kMaxReservedActions = 4096;

struct DungeonSave {
    std::string version;
    std::uint64_t seed = 0;
    std::vector<PlayerAction> actions;
    friend bool operator==(const DungeonSave&, const DungeonSave&) = default;
};

// "\r\ntolvane version: 1.0.0\r\n"
std::string version_banner();

// Encodes the dungeon's seed and actions with the current banner; computes the
// exact size first and allocates once.
std::vector<std::uint8_t> to_save_bytes(const Dungeon& dungeon);
std::vector<std::uint8_t> encode_save(const DungeonSave& save);

// Decodes a record without replaying it: all or nothing.
Result<DungeonSave> decode_save(std::span<const std::uint8_t> bytes);

// Reads a record's actions one at a time straight from its bytes, for a
// replay that needs no list of them. It reports the same errors, in the same
// order, as decode_save.
class ActionReader {
public:
    // Reads the banner, the seed and the action count. The reader borrows
    // the bytes.
    static Result<ActionReader> open(std::span<const std::uint8_t> bytes);
    explicit ActionReader(std::vector<std::uint8_t>&&) = delete;

    std::uint64_t seed() const { return seed_; }
    std::uint64_t count() const { return count_; }
    bool done() const { return read_ == count_; }
    // The next action; call only while not done.
    Result<PlayerAction> next();
    // After the last action: succeeds only when every byte was used.
    Status finish() const;

private:
    explicit ActionReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::uint64_t seed_ = 0;
    std::uint64_t count_ = 0;
    std::uint64_t read_ = 0;
};

// Whether a replay keeps the log's entries or only counts them (see GameLog).
enum class LogMode { Keep, CountOnly };

// Creates the dungeon from the seed and performs every action, descending at
// once (force) after each.
Dungeon replay_save(const DungeonSave& save, LogMode log_mode = LogMode::Keep);

// decode_save then replay_save.
Result<Dungeon> from_save_bytes(std::span<const std::uint8_t> bytes, LogMode log_mode = LogMode::Keep);

}  // namespace tolvane::world
