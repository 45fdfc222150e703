/*
 * Turns leaderboard entries into bytes and back, and into text for display. encode_entry fixes the
 * field order, and read_entry must consume the fields in that same order, since nothing in the
 * bytes names them. The table functions put a count in front and call these two per entry, while
 * entry_key reuses the encoding as a comparison key. Decoding stops at the first error and passes
 * it up.
 */
#include "leaderboard/entry.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tolvane::leaderboard {

namespace {
// A declared count never reserves more than this up front, so a short input
// that claims a huge table fails for lack of bytes before it costs memory.
constexpr std::size_t kMaxReservedEntries = 4096;
}  // namespace

std::array<char32_t, 3> name_from_ascii(const char (&text)[4]) {
    // Going through unsigned char keeps a byte above 0x7F in the range 128 to 255; a negative char
    // converted directly would become a huge code point.
    return {char32_t(static_cast<unsigned char>(text[0])), char32_t(static_cast<unsigned char>(text[1])),
            char32_t(static_cast<unsigned char>(text[2]))};
}

std::string name_to_utf8(const std::array<char32_t, 3>& name) {
    std::vector<std::uint8_t> bytes;
    for (char32_t c : name) world::codec::write_char(bytes, c);
    return std::string(bytes.begin(), bytes.end());
}

std::optional<std::array<char32_t, 3>> name_from_utf8(std::string_view text) {
    world::codec::Reader reader(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::array<char32_t, 3> name{};
    for (char32_t& c : name) {
        auto read = reader.read_char();
        if (!read) return std::nullopt;
        c = read.value();
    }
    // Bytes left after the third character mean the name is too long: "ABCD" fails here, "AB"
    // already in the loop.
    if (reader.remaining() != 0) return std::nullopt;
    return name;
}

void encode_entry(std::vector<std::uint8_t>& out, const LeaderboardEntry& entry) {
    for (char32_t c : entry.name) world::codec::write_char(out, c);
    // Zigzag makes the signed treasure unsigned with small magnitudes staying small: -1 becomes 1
    // and 150 becomes 300.
    world::codec::write_compact(out, world::codec::zigzag(entry.treasure));
    // The marker byte keeps absent rounds distinct from a count of 0, which is written as 0x01 and
    // then the number.
    if (entry.rounds) {
        out.push_back(0x01);
        world::codec::write_compact(out, *entry.rounds);
    } else {
        out.push_back(0x00);
    }
    world::codec::write_compact(out, entry.size);
}

std::vector<std::uint8_t> encode_table(std::span<const LeaderboardEntry> entries) {
    std::vector<std::uint8_t> out;
    world::codec::write_compact(out, entries.size());
    for (const auto& entry : entries) encode_entry(out, entry);
    return out;
}

std::string entry_key(const LeaderboardEntry& entry) {
    std::vector<std::uint8_t> bytes;
    encode_entry(bytes, entry);
    // The key is raw bytes, not text: absent rounds put a 0x00 in it, so it must not be handled as
    // a C string.
    return std::string(bytes.begin(), bytes.end());
}

Result<LeaderboardEntry> read_entry(world::codec::Reader& reader) {
    LeaderboardEntry entry;
    for (char32_t& c : entry.name) {
        auto read = reader.read_char();
        if (!read) return Error{read.error()};
        c = read.value();
    }
    auto treasure = reader.read_zigzag_i32();
    if (!treasure) return Error{treasure.error()};
    entry.treasure = treasure.value();
    auto marker = reader.read_u8();
    if (!marker) return Error{marker.error()};
    if (marker.value() == 0x01) {
        auto rounds = reader.read_compact();
        if (!rounds) return Error{rounds.error()};
        entry.rounds = rounds.value();
    } else if (marker.value() != 0x00) {
        return Error{fmt::format("invalid value: optional marker {}, expected 0 or 1", marker.value())};
    }
    auto size = reader.read_compact();
    if (!size) return Error{size.error()};
    entry.size = size.value();
    return entry;
}

Result<std::vector<LeaderboardEntry>> decode_table(std::span<const std::uint8_t> bytes) {
    world::codec::Reader reader(bytes);
    auto count = reader.read_compact();
    if (!count) return Error{count.error()};
    std::vector<LeaderboardEntry> entries;
    // The minimum is taken in 64 bits, before narrowing to size_t. A count of 1,000,000 reserves
    // 4096 places, and the vector grows beyond that only as entries are really read.
    entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count.value(), kMaxReservedEntries)));
    for (std::uint64_t i = 0; i < count.value(); ++i) {
        auto entry = read_entry(reader);
        if (!entry) return Error{entry.error()};
        entries.push_back(std::move(entry).value());
    }
    if (auto done = reader.finish(); !done) return Error{done.error()};
    return entries;
}

std::string describe_entry(const LeaderboardEntry& entry) {
    const std::string rounds = entry.rounds ? fmt::format("Some({})", *entry.rounds) : "None";
    return fmt::format("LeaderboardEntry {{ name: {}, treasure: {}, rounds: {}, size: {} }}",
                       name_to_utf8(entry.name), entry.treasure, rounds, entry.size);
}

}  // namespace tolvane::leaderboard
