/*
 * Packs the run's messages into 64-bit words and reads them back. push_back tries pack and, when
 * the fields or the time step do not fit, stores the entry in whole_ and only its index in the
 * word. Since a packed word holds a step and not a time, reading needs the time of the entry
 * before: operator[] sums from a checkpoint, while the iterator carries it along. pack and unpack
 * must agree on the order and width of the fields. GameLog sits on top and either keeps entries or
 * just counts them.
 */
#include "world/game_log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolvane::world {
namespace {

// Word layout: bits 0-4 the message tag (or kWhole), bits 5-22 the time step
// from the entry before, bits 23-63 the packed fields.
constexpr unsigned kTagBits = 5;
constexpr unsigned kDeltaBits = 18;
// Leaves 41 bits for the fields, and a Hit uses all of them: 8 + 3 + 12 + 12 + 3 + 3. Widening one
// of its fields would push bits out of the word unnoticed.
constexpr unsigned kPayloadShift = kTagBits + kDeltaBits;
constexpr std::uint64_t kWhole = 31;
constexpr std::size_t kChunkEntries = 65536;
constexpr std::size_t kCheckpointEvery = 1024;

constexpr std::size_t tag_of(const Message& m) { return m.index(); }

// The tag of a message kind: its place in the Message variant.
template <typename Kind, std::size_t I = 0>
constexpr std::size_t tag_for() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Message>, Kind>) {
        return I;
    } else {
        return tag_for<Kind, I + 1>();
    }
}
constexpr std::size_t kHitTag = tag_for<msg::Hit>(), kMissTag = tag_for<msg::Miss>(),
                      kIncapacitatedTag = tag_for<msg::Incapacitated>(), kUnlockedTag = tag_for<msg::DoorUnlocked>(),
                      kFailedTag = tag_for<msg::UnlockFailed>();
static_assert(std::variant_size_v<Message> < kWhole, "every message tag fits below the side-list mark");

// Fields packed from the low bits up; a value that does not fit its width
// sends the whole entry to the side list.
class Packer {
public:
    void put(std::int64_t value, unsigned bits) {
        // With 8 bits, 255 fits and 256 does not. After a miss shift_ stands still, but fits_
        // never turns true again, so result drops the partial bits.
        if (value < 0 || value >= (std::int64_t{1} << bits)) {
            fits_ = false;
            return;
        }
        bits_ |= static_cast<std::uint64_t>(value) << shift_;
        shift_ += bits;
    }
    void put(const FighterName& name) {
        const auto kind = static_cast<std::int64_t>(name.kind());
        // Only the fixed kinds are packed; a custom name carries text.
        put(name.kind() == FighterKind::Custom ? -1 : kind, 3);
    }
    std::optional<std::uint64_t> result() const { return fits_ ? std::optional(bits_) : std::nullopt; }

private:
    std::uint64_t bits_ = 0;
    unsigned shift_ = 0;
    bool fits_ = true;
};

class Unpacker {
public:
    explicit Unpacker(std::uint64_t bits) : bits_(bits) {}
    std::int32_t take(unsigned bits) {
        const auto value = static_cast<std::int32_t>(bits_ & ((std::uint64_t{1} << bits) - 1));
        bits_ >>= bits;
        return value;
    }
    FighterName name() { return FighterName(static_cast<FighterKind>(take(3))); }

private:
    std::uint64_t bits_;
};

std::optional<std::uint64_t> pack(const Message& message) {
    Packer p;
    if (const auto* m = std::get_if<msg::Hit>(&message)) {
        p.put(m->damage, 8), p.put(m->roll, 3), p.put(m->arm, 12), p.put(m->leg, 12);
        p.put(m->attacker), p.put(m->target);
    } else if (const auto* m = std::get_if<msg::Miss>(&message)) {
        p.put(m->roll, 3), p.put(m->arm, 12), p.put(m->leg, 12), p.put(m->attacker), p.put(m->target);
    } else if (const auto* m = std::get_if<msg::Incapacitated>(&message)) {
        p.put(m->name);
    } else if (const auto* m = std::get_if<msg::DoorUnlocked>(&message)) {
        p.put(m->lock, 16), p.put(m->roll, 3), p.put(m->finger, 12);
    } else if (const auto* m = std::get_if<msg::UnlockFailed>(&message)) {
        p.put(m->lock, 16), p.put(m->roll, 3), p.put(m->finger, 12);
    } else if (const auto* m = std::get_if<msg::StatTrained>(&message)) {
        p.put(static_cast<std::int64_t>(m->stat), 8), p.put(m->name);
    } else {
        return std::nullopt;
    }
    return p.result();
}

Message unpack(std::size_t tag, std::uint64_t payload) {
    Unpacker u(payload);
    switch (tag) {
        case kHitTag: {
            msg::Hit m;
            m.damage = u.take(8), m.roll = u.take(3), m.arm = u.take(12), m.leg = u.take(12);
            m.attacker = u.name(), m.target = u.name();
            return m;
        }
        case kMissTag: {
            msg::Miss m;
            m.roll = u.take(3), m.arm = u.take(12), m.leg = u.take(12);
            m.attacker = u.name(), m.target = u.name();
            return m;
        }
        case kIncapacitatedTag: return msg::Incapacitated{u.name()};
        case kUnlockedTag: {
            msg::DoorUnlocked m;
            m.lock = u.take(16), m.roll = u.take(3), m.finger = u.take(12);
            return m;
        }
        case kFailedTag: {
            msg::UnlockFailed m;
            m.lock = u.take(16), m.roll = u.take(3), m.finger = u.take(12);
            return m;
        }
        // Only tags that pack accepted get here, so what is left over is StatTrained. Another kind
        // added to pack needs its own case, or it would be read as this one.
        default: {
            msg::StatTrained m;
            m.stat = static_cast<Stat>(u.take(8));
            m.name = u.name();
            return m;
        }
    }
}

}  // namespace

void LogEntries::push_back(std::uint64_t time, Message message) {
    // Taken before the entry is added, so it describes the state in front of entries 0, 1024, 2048
    // and so on. The first one holds time 0, from which the first step is counted.
    if (count_ % kCheckpointEvery == 0) checkpoints_.push_back(Checkpoint{last_time_, whole_.size()});
    // A copied vector need not keep its spare capacity, so the room is reserved again.
    if (open_.capacity() < kChunkEntries) open_.reserve(kChunkEntries);
    const std::optional<std::uint64_t> payload = pack(message);
    // The order test comes first, because an earlier time would wrap the unsigned difference. The
    // largest step that fits is 262143.
    const bool step_fits = time >= last_time_ && time - last_time_ < (std::uint64_t{1} << kDeltaBits);
    std::uint64_t word = 0;
    if (payload && step_fits) {
        // From time 10 to time 12 the step 2 is stored as 2 << 5 = 64, just above the tag.
        word = tag_of(message) | ((time - last_time_) << kTagBits) | (*payload << kPayloadShift);
    } else {
        // The index is taken before the push, so it names the slot the entry is about to fill.
        word = kWhole | (static_cast<std::uint64_t>(whole_.size()) << kPayloadShift);
        whole_.push_back(LogEntry{time, std::move(message)});
    }
    open_.push_back(word);
    last_time_ = time;
    ++count_;
    // A full chunk is sealed: from now on it is only read, and copies share it.
    if (open_.size() == kChunkEntries) {
        full_.push_back(std::make_shared<const Chunk>(std::move(open_)));
        open_ = Chunk();
    }
}

// The index must be below size(). With one full chunk, index 70000 is word 4464 of the open chunk.
std::uint64_t LogEntries::word(std::size_t index) const {
    const std::size_t chunk = index / kChunkEntries;
    return chunk < full_.size() ? (*full_[chunk])[index % kChunkEntries] : open_[index % kChunkEntries];
}

LogEntries LogEntries::first(std::size_t count) const {
    if (count >= count_) return *this;
    LogEntries prefix;
    const std::size_t full_chunks = count / kChunkEntries;
    prefix.full_.assign(full_.begin(), full_.begin() + static_cast<std::ptrdiff_t>(full_chunks));
    const std::size_t open_size = count % kChunkEntries;
    if (open_size > 0) {
        // The cut can fall inside a chunk that is sealed here; its words are copied, since the
        // prefix must be able to go on appending.
        const Chunk& source = full_chunks < full_.size() ? *full_[full_chunks] : open_;
        prefix.open_.reserve(kChunkEntries);
        prefix.open_.assign(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(open_size));
    }
    // Rounded up to match push_back: 1024 entries have one checkpoint, 1025 have two, and an empty
    // prefix has none.
    const std::size_t checkpoints = (count + kCheckpointEvery - 1) / kCheckpointEvery;
    prefix.checkpoints_.assign(checkpoints_.begin(), checkpoints_.begin() + static_cast<std::ptrdiff_t>(checkpoints));
    // The side list and the last time follow from the words after the last
    // checkpoint kept.
    std::uint64_t time = 0;
    std::size_t whole = 0;
    if (checkpoints > 0) {
        time = checkpoints_[checkpoints - 1].time;
        whole = checkpoints_[checkpoints - 1].whole;
        for (std::size_t i = (checkpoints - 1) * kCheckpointEvery; i < count; ++i) {
            const std::uint64_t w = word(i);
            time = time_of(w, time);
            if ((w & ((1u << kTagBits) - 1)) == kWhole) ++whole;
        }
    }
    // Side entries are stored in push order, so the kept words still point at the right slots of
    // the shorter list.
    prefix.whole_.assign(whole_.begin(), whole_.begin() + static_cast<std::ptrdiff_t>(whole));
    prefix.count_ = count;
    prefix.last_time_ = time;
    return prefix;
}

bool operator==(const LogEntries& a, const LogEntries& b) {
    if (a.count_ != b.count_ || a.last_time_ != b.last_time_ || a.checkpoints_ != b.checkpoints_ ||
        a.whole_ != b.whole_ || a.full_.size() != b.full_.size() || a.open_ != b.open_) {
        return false;
    }
    for (std::size_t i = 0; i < a.full_.size(); ++i) {
        // Chunks shared by both logs are the same object, and the pointer test spares reading
        // their words.
        if (a.full_[i] != b.full_[i] && *a.full_[i] != *b.full_[i]) return false;
    }
    return true;
}

std::uint64_t LogEntries::time_of(std::uint64_t word, std::uint64_t previous_time) const {
    // A whole entry carries its full time, so the sum starts afresh from it, even where time went
    // backwards.
    if ((word & ((1u << kTagBits) - 1)) == kWhole) return whole_[word >> kPayloadShift].time;
    return previous_time + ((word >> kTagBits) & ((std::uint64_t{1} << kDeltaBits) - 1));
}

LogEntry LogEntries::decode(std::uint64_t word, std::uint64_t previous_time) const {
    const std::size_t tag = word & ((1u << kTagBits) - 1);
    if (tag == kWhole) return whole_[word >> kPayloadShift];
    return LogEntry{time_of(word, previous_time), unpack(tag, word >> kPayloadShift)};
}

LogEntry LogEntries::operator[](std::size_t index) const {
    // Index 2500 starts from checkpoint 2 at entry 2048 and adds up the 452 words before it.
    const std::size_t first = index / kCheckpointEvery * kCheckpointEvery;
    std::uint64_t time = checkpoints_[index / kCheckpointEvery].time;
    for (std::size_t i = first; i < index; ++i) time = time_of(word(i), time);
    return decode(word(index), time);
}

LogEntry LogEntries::const_iterator::operator*() const {
    return entries_->decode(entries_->word(index_), previous_time_);
}

// Reads the word being left to bring the time forward, so it must not be called at end().
LogEntries::const_iterator& LogEntries::const_iterator::operator++() {
    previous_time_ = entries_->time_of(entries_->word(index_), previous_time_);
    ++index_;
    return *this;
}

void GameLog::push(std::uint64_t time, Message message) {
    // size() reads either the counter or the entries, so keep_entries has to be settled before the
    // first push.
    if (keep_entries) {
        entries.push_back(time, std::move(message));
    } else {
        ++counted_;
    }
}

GameLog GameLog::first(std::size_t count) const {
    GameLog prefix;
    prefix.keep_entries = keep_entries;
    prefix.entries = entries.first(count);
    // A counting log has no entries, so the counter alone carries the length of its prefix.
    prefix.counted_ = std::min(count, counted_);
    return prefix;
}

std::string timestamp_text(std::uint64_t time) {
    // Each part is taken from the round number on its own, with no carry into
    // the next: the clock is a decoration, not a calendar.
    const std::uint64_t day = time / 86400 + 20;
    const std::uint64_t hour = (time / 3600 + 5) % 24;
    // Round 0 reads 05:31:00 and round 1740 reads 05:00:00, since the minutes wrap without raising
    // the hour.
    const std::uint64_t minute = (time / 60 + 31) % 60;
    const std::uint64_t second = time % 60;
    return fmt::format(" ::: 21XX-03-{} T {:02}:{:02}:{:02} :::\n", day, hour, minute, second);
}

}  // namespace tolvane::world
