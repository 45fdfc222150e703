#include "world/run_record.hpp"

#include <algorithm>

#include "world/compact_codec.hpp"
#include "world/player_actions.hpp"

namespace tolvane::world {

namespace {

constexpr std::uint32_t kActionVariants = 5;
constexpr std::uint32_t kStatVariants = 3;

std::vector<std::uint8_t> encode(std::string_view banner, std::uint64_t seed,
                                 std::span<const PlayerAction> actions) {
    std::size_t size = codec::compact_size(banner.size()) + banner.size() + codec::compact_size(seed) +
                       codec::compact_size(actions.size());
    for (const PlayerAction& action : actions) size += action.kind == ActionKind::LevelUp ? 2 : 1;

    std::vector<std::uint8_t> out;
    out.reserve(size);
    codec::write_text(out, banner);
    codec::write_compact(out, seed);
    codec::write_compact(out, actions.size());
    // Every tag is below 251, so each one is its own one-byte compact integer.
    for (const PlayerAction& action : actions) {
        out.push_back(static_cast<std::uint8_t>(action.kind));
        if (action.kind == ActionKind::LevelUp) out.push_back(static_cast<std::uint8_t>(action.stat));
    }
    return out;
}

}  // namespace

std::string version_banner() {
    std::string banner = "\r\ntolvane version: ";
    banner += kVersion;
    banner += "\r\n";
    return banner;
}

std::vector<std::uint8_t> encode_save(const DungeonSave& save) {
    return encode(save.version, save.seed, save.actions);
}

std::vector<std::uint8_t> to_save_bytes(const Dungeon& dungeon) {
    // Encoded straight from the dungeon: a copy of a million actions into a
    // DungeonSave first would double the memory for nothing.
    return encode(version_banner(), dungeon.seed, dungeon.actions);
}

Result<DungeonSave> decode_save(std::span<const std::uint8_t> bytes) {
    codec::Reader reader(bytes);
    DungeonSave save;

    // The banner is checked for valid text only; records of any version load.
    auto banner = reader.read_text();
    if (!banner) return Error{banner.error()};
    save.version = std::move(banner.value());

    auto seed = reader.read_compact();
    if (!seed) return Error{seed.error()};
    save.seed = seed.value();

    auto count = reader.read_compact();
    if (!count) return Error{count.error()};
    save.actions.reserve(static_cast<std::size_t>(std::min(count.value(), kMaxReservedActions)));

    for (std::uint64_t i = 0; i < count.value(); ++i) {
        auto tag = reader.read_tag(kActionVariants);
        if (!tag) return Error{tag.error()};
        const auto kind = static_cast<ActionKind>(tag.value());
        if (kind != ActionKind::LevelUp) {
            save.actions.push_back(PlayerAction{kind});
            continue;
        }
        auto stat = reader.read_tag(kStatVariants);
        if (!stat) return Error{stat.error()};
        save.actions.push_back(PlayerAction::level_up(stat_from_tag(stat.value())));
    }

    if (auto done = reader.finish(); !done) return Error{done.error()};
    return save;
}

Result<ActionReader> ActionReader::open(std::span<const std::uint8_t> bytes) {
    codec::Reader reader(bytes);
    auto banner = reader.read_text();
    if (!banner) return Error{banner.error()};
    auto seed = reader.read_compact();
    if (!seed) return Error{seed.error()};
    auto count = reader.read_compact();
    if (!count) return Error{count.error()};
    ActionReader actions(bytes);
    actions.position_ = bytes.size() - reader.remaining();
    actions.seed_ = seed.value();
    actions.count_ = count.value();
    return actions;
}

Result<PlayerAction> ActionReader::next() {
    ++read_;
    // Every valid tag is a single byte; anything else goes through the
    // codec's reader for its exact error.
    if (position_ < bytes_.size() && bytes_[position_] < kActionVariants) {
        const auto kind = static_cast<ActionKind>(bytes_[position_]);
        if (kind != ActionKind::LevelUp) {
            ++position_;
            return PlayerAction{kind};
        }
        if (position_ + 1 < bytes_.size() && bytes_[position_ + 1] < kStatVariants) {
            const std::uint8_t stat = bytes_[position_ + 1];
            position_ += 2;
            return PlayerAction::level_up(stat_from_tag(stat));
        }
    }
    codec::Reader reader(bytes_.subspan(position_));
    auto tag = reader.read_tag(kActionVariants);
    if (!tag) return Error{tag.error()};
    const auto kind = static_cast<ActionKind>(tag.value());
    PlayerAction action{kind};
    if (kind == ActionKind::LevelUp) {
        auto stat = reader.read_tag(kStatVariants);
        if (!stat) return Error{stat.error()};
        action = PlayerAction::level_up(stat_from_tag(stat.value()));
    }
    position_ = bytes_.size() - reader.remaining();
    return action;
}

Status ActionReader::finish() const {
    if (position_ != bytes_.size()) return Error{std::string(codec::kBytesRemaining)};
    return Done{};
}

Dungeon replay_save(const DungeonSave& save, LogMode log_mode) {
    Dungeon dungeon = Dungeon::create(save.seed);
    dungeon.log.keep_entries = log_mode == LogMode::Keep;
    // Live play waits for the step to be shown before climbing down; a replay
    // shows nothing, so it climbs down at once.
    apply_all(dungeon, save.actions);
    return dungeon;
}

Result<Dungeon> from_save_bytes(std::span<const std::uint8_t> bytes, LogMode log_mode) {
    // The actions go straight from the bytes into the replay; a record that
    // turns out broken further on is still refused whole.
    auto reader = ActionReader::open(bytes);
    if (!reader) return Error{reader.error()};
    Dungeon dungeon = Dungeon::create(reader->seed());
    dungeon.log.keep_entries = log_mode == LogMode::Keep;
    dungeon.actions.reserve(static_cast<std::size_t>(std::min(reader->count(), kMaxReservedActions)));
    while (!reader->done()) {
        auto action = reader->next();
        if (!action) return Error{action.error()};
        apply(dungeon, action.value());
    }
    if (auto done = reader->finish(); !done) return Error{done.error()};
    return dungeon;
}

}  // namespace tolvane::world
