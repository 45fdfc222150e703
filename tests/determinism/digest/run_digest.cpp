/*
 * Replays a decoded run one action at a time and turns the world's state after each step into a
 * line for the sink, followed by the final state and the log. Line builds the text of a line, and
 * fnv1a folds fighters, tiles, loot and log text into hashes where the full values would be too
 * long. LogWording words just the log entries added since its last call, so one growing string
 * feeds both the running text hash and the closing log section. An action has to be applied before
 * its line is made, because making the line also catches the log up.
 */
#include "determinism/digest/run_digest.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "world/dungeon.hpp"
#include "world/game_log.hpp"
#include "world/localization.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane::determinism {

// The hash so far goes in and the new one comes out, so data hashed in pieces gives the same
// result as the same bytes hashed at once; the running text hash depends on this. Start a new hash
// from kFnvOffset. A size of 0 returns the hash unchanged.
std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t size) {
    // Unsigned, because a plain char may be signed: a byte of 0x80 or more would then be
    // sign-extended and flip the upper bits of the hash as well.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // The XOR comes before the multiplication, which wraps modulo 2^64. From kFnvOffset, the
        // single byte 0x61 gives af63dc4c8601ec8c.
        hash ^= bytes[i];
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

namespace {

using world::Behaviour;
using world::Dungeon;
using world::Fighter;

// Text built piece by piece with the integer conversions of <charconv>, which
// word a number the same way on every platform.
class Line {
public:
    // The space goes in front of a piece and not after it, so a finished line has no trailing
    // blank.
    Line& word(const char* text) {
        separate();
        text_ += text;
        return *this;
    }
    // The overloads take exact widths. std::size_t may be a type distinct from all of them, which
    // would make a call ambiguous, so callers cast sizes to std::uint64_t first.
    Line& number(std::uint64_t value) { return append_number(value, 10, 0); }
    Line& number(std::int64_t value) { return append_number(value, 10, 0); }
    Line& number(std::int32_t value) { return number(static_cast<std::int64_t>(value)); }
    Line& number(std::uint32_t value) { return number(static_cast<std::uint64_t>(value)); }
    Line& flag(bool value) { return word(value ? "1" : "0"); }
    Line& hex(std::uint64_t value) { return append_number(value, 16, 16); }
    // The bit pattern keeps differences that rounding to decimal could hide, down to the last bit
    // or the sign of a zero: 1.0f becomes 3f800000.
    Line& bits(float value) { return append_number(std::bit_cast<std::uint32_t>(value), 16, 8); }
    Line& field(const char* name) { return word(name); }

    // Moves the text out, so this has to be the last call on a Line.
    std::string finish() {
        text_ += '\n';
        return std::move(text_);
    }

private:
    void separate() {
        if (!text_.empty()) text_ += ' ';
    }
    // `width` is the least number of digits, filled up with zeros on the left; 0 means no filling.
    // The value 5 in base 16 with width 8 becomes 00000005. Callers that ask for a width pass
    // unsigned values, so no zeros can land in front of a minus sign.
    template <typename Int>
    Line& append_number(Int value, int base, std::size_t width) {
        char buffer[24];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, base);
        (void)error;  // 24 characters hold any 64-bit number
        const auto size = static_cast<std::size_t>(end - buffer);
        separate();
        if (size < width) text_.append(width - size, '0');
        text_.append(buffer, size);
        return *this;
    }

    std::string text_;
};

const char* action_word(world::PlayerAction action) {
    switch (action.kind) {
        case world::ActionKind::Up: return "up";
        case world::ActionKind::Down: return "down";
        case world::ActionKind::Left: return "left";
        case world::ActionKind::Right: return "right";
        case world::ActionKind::LevelUp:
            return action.stat == world::Stat::Arm ? "level-up-arm"
                   : action.stat == world::Stat::Leg ? "level-up-leg"
                                                     : "level-up-finger";
    }
    // Reached by a kind that no case above names.
    return "unknown";
}

// Every field of a fighter and of its behaviour, in a fixed order; the same
// words serve the hash after each action and the final state.
void describe_fighter(Line& line, const Fighter& fighter, const Behaviour* behaviour) {
    line.field("id").number(fighter.id);
    line.field("name").number(static_cast<std::uint32_t>(fighter.name.kind()));
    // The quoted string is a temporary that lives until the end of this statement, long enough for
    // word() to copy it.
    if (fighter.name.kind() == world::FighterKind::Custom) line.word(("\"" + fighter.name.custom_text() + "\"").c_str());
    line.field("x").number(fighter.x).field("y").number(fighter.y);
    line.field("health").number(fighter.health).field("max_health").number(fighter.max_health);
    line.field("arm").number(fighter.arm).field("leg").number(fighter.leg).field("finger").number(fighter.finger);
    line.field("treasure").number(fighter.treasure).field("hovers").flag(fighter.hovers);
    line.field("retaliation");
    // An absent pair is written as "none", which keeps it apart from a pair of zeros.
    if (fighter.retaliation) line.number(fighter.retaliation->first).number(fighter.retaliation->second);
    else line.word("none");
    line.field("training");
    if (fighter.training) line.bits(fighter.training->arm).bits(fighter.training->leg).bits(fighter.training->finger);
    else line.word("none");
    line.field("tile").number(static_cast<std::uint32_t>(fighter.tile));
    line.field("behaviour");
    if (behaviour) {
        line.number(static_cast<std::uint32_t>(behaviour->kind)).flag(behaviour->waiting).bits(behaviour->sight);
        line.number(behaviour->period);
    } else {
        line.word("none");
    }
}

// Behaviours are matched to fighters by slot. The list may be shorter than the fighters', and a
// slot past its end gives null, which describe_fighter words as "none". The pointer refers into
// the dungeon, so use it before the dungeon changes.
const Behaviour* behaviour_of(const Dungeon& dungeon, std::size_t slot) {
    return slot < dungeon.behaviours.size() ? &dungeon.behaviours[slot] : nullptr;
}

// Hashes the fighters' lines in slot order, so the same fighters in another order give another
// hash. Without fighters the result is kFnvOffset.
std::uint64_t fighters_hash(const Dungeon& dungeon) {
    std::uint64_t hash = kFnvOffset;
    for (std::size_t slot = 0; slot < dungeon.fighters.size(); ++slot) {
        Line line;
        describe_fighter(line, dungeon.fighters[slot], behaviour_of(dungeon, slot));
        const std::string text = line.finish();
        hash = fnv1a(hash, text.data(), text.size());
    }
    return hash;
}

// The log's entries from a position on, worded one after another.
class LogWording {
public:
    // Starts at the first entry, so what the dungeon logged on its creation is worded too. The
    // entries are held by reference and the iterator is kept between calls: the log must outlive
    // this object, and pushing an entry must leave the iterator valid.
    explicit LogWording(const world::LogEntries& entries) : entries_(entries), next_(entries.begin()) {}

    // Words the entries pushed since the last call onto `text`.
    void catch_up(std::string& text) {
        while (next_ != entries_.end()) {
            const world::LogEntry entry = *next_;
            text += world::timestamp_text(entry.time);
            // The vector is a member so that its storage is reused; emptying it keeps the previous
            // entry's segments out of this one.
            segments_.clear();
            world::localize_into(entry.message, segments_);
            for (const world::WordSegment& segment : segments_) text += segment.text;
            ++next_;
        }
    }

private:
    const world::LogEntries& entries_;
    world::LogEntries::const_iterator next_;
    std::vector<world::WordSegment> segments_;
};

std::uint64_t tiles_hash(const world::Level& level) {
    std::uint64_t hash = kFnvOffset;
    for (const world::Tile& tile : level.tiles) {
        // The value counts for locked doors alone. A locked door with value 7 hashes its kind and
        // 7, while a tile of another kind with value 7 hashes its kind and 0, so a value there
        // cannot make two builds differ.
        const std::uint32_t words[2] = {static_cast<std::uint32_t>(tile.kind),
                                        tile.kind == world::TileKind::LockedDoor ? tile.value : 0};
        hash = fnv1a(hash, words, sizeof words);
    }
    return hash;
}

std::uint64_t loot_hash(const world::Level& level) {
    std::uint64_t hash = kFnvOffset;
    for (const world::Loot& loot : level.loot) {
        // Braces refuse a narrowing conversion, so a field widened to 64 bits would stop the build
        // here and not be cut silently.
        const std::uint32_t words[2] = {loot.kind, loot.amount};
        hash = fnv1a(hash, words, sizeof words);
    }
    return hash;
}

void write_end_state(const Dungeon& dungeon, DigestSink& sink) {
    sink.write("end\n");
    sink.write(Line().field("seed").number(dungeon.seed).finish());
    sink.write(Line().field("rng").field("state").hex(dungeon.rng.state).field("increment").hex(dungeon.rng.increment).finish());
    sink.write(Line().field("round").number(dungeon.round).field("depth").number(dungeon.level_index).finish());
    sink.write(Line().field("just_arrived").flag(dungeon.just_arrived).field("level_up_pending").flag(dungeon.level_up_pending).finish());
    sink.write(Line().field("player_dead").flag(dungeon.player_dead()).field("treasure_found").flag(dungeon.treasure_found()).finish());
    sink.write(Line().field("log_entries").number(static_cast<std::uint64_t>(dungeon.log.size())).finish());
    sink.write(Line().field("fighters").number(static_cast<std::uint64_t>(dungeon.fighters.size())).finish());
    // Written out field by field, unlike on the action lines, so that a differing fighters hash
    // can be followed to the field behind it, as far as the difference lasts to the end.
    for (std::size_t slot = 0; slot < dungeon.fighters.size(); ++slot) {
        Line line;
        line.field("fighter").number(static_cast<std::uint64_t>(slot));
        describe_fighter(line, dungeon.fighters[slot], behaviour_of(dungeon, slot));
        sink.write(line.finish());
    }
    for (std::size_t index = 0; index < dungeon.levels.size(); ++index) {
        const world::Level& level = dungeon.levels[index];
        sink.write(Line()
                       .field("level").number(static_cast<std::uint64_t>(index))
                       .field("treasure_found").flag(level.treasure_found)
                       .field("tiles").hex(tiles_hash(level))
                       .field("loot").hex(loot_hash(level))
                       .finish());
    }
}

}  // namespace

Status write_run_digest(std::span<const std::uint8_t> record, DigestSink& sink) {
    auto decoded = world::decode_save(record);
    if (!decoded) return Error{decoded.error()};
    const world::DungeonSave& save = decoded.value();

    Dungeon dungeon = Dungeon::create(save.seed);
    dungeon.actions.reserve(save.actions.size());
    // Bound to this dungeon's own log, so the dungeon must stay in place from here on.
    LogWording wording(dungeon.log.entries);
    std::string log_text;  // the whole log, worded as it grows
    std::uint64_t text_hash = kFnvOffset;

    const auto action_line = [&](std::size_t index, const char* what) {
        const std::size_t worded = log_text.size();
        wording.catch_up(log_text);
        // Hashes the new tail alone. If the text grew from 120 to 150 bytes, 30 bytes are hashed
        // from offset 120, and the result still equals the hash of all 150.
        text_hash = fnv1a(text_hash, log_text.data() + worded, log_text.size() - worded);
        return Line()
            .field("action").number(static_cast<std::uint64_t>(index)).word(what)
            .field("round").number(dungeon.round)
            .field("depth").number(dungeon.level_index)
            .field("rng").hex(dungeon.rng.state)
            .field("log").number(static_cast<std::uint64_t>(dungeon.log.size()))
            .field("text").hex(text_hash)
            .field("fighters").hex(fighters_hash(dungeon))
            .finish();
    };

    sink.write(Line()
                   .field("record").field("seed").number(save.seed)
                   .field("actions").number(static_cast<std::uint64_t>(save.actions.size()))
                   .finish());
    sink.write(action_line(0, "start"));
    for (std::size_t i = 0; i < save.actions.size(); ++i) {
        world::apply(dungeon, save.actions[i]);
        sink.write(action_line(i + 1, action_word(save.actions[i])));
    }
    write_end_state(dungeon, sink);
    sink.write("log\n");
    // The log is written raw, and its text could resemble any other line, so it comes last and
    // runs to the end of the digest.
    sink.write(log_text);
    return Done{};
}

Result<std::string> run_digest(std::span<const std::uint8_t> record) {
    struct Collect : DigestSink {
        std::string text;
        void write(const std::string& piece) override { text += piece; }
    } collect;
    const Status status = write_run_digest(record, collect);
    if (!status) return Error{status.error()};
    // The text is a member of a local and not a local itself, so without std::move it would be
    // copied.
    return std::move(collect.text);
}

}  // namespace tolvane::determinism
