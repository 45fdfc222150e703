#include "leaderboard/csv_format.hpp"

#include <fmt/format.h>

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "base/number_text.hpp"
#include "world/compact_codec.hpp"

namespace tolvane::leaderboard {

namespace {

std::string_view next_field(std::string_view& rest, bool& more) {
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) {
        more = false;
        return rest;
    }
    std::string_view field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return field;
}

// A field as an error quotes it: never more than a line's quoted share.
std::string_view quoted(std::string_view field) { return field.substr(0, kQuotedLineBytes); }

// A number field: decimal digits, with a "-" for the signed treasure, and a
// "+" before the digits accepted too, as a file edited by hand may hold.
template <std::integral T>
std::optional<T> field_number(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    return parse_decimal<T>(text);
}

}  // namespace

std::string csv_line(const LeaderboardEntry& entry) {
    return fmt::format("{},{},{},{}\n", name_to_utf8(entry.name), entry.treasure,
                       entry.rounds ? fmt::format("{}", *entry.rounds) : std::string("DEAD"), entry.size);
}

Result<LeaderboardEntry> parse_csv_line(std::string_view line) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    if (!world::codec::is_valid_utf8(bytes)) return Error{"the line is not valid UTF-8"};

    std::string_view fields[4];
    std::string_view rest = line;
    bool more = true;
    for (int i = 0; i < 4; ++i) {
        if (!more) return Error{fmt::format("expected four fields, found {}", i)};
        fields[i] = next_field(rest, more);
    }

    // Each error quotes one field; a field lies within the line, so no error
    // quotes more of the line than its first kQuotedLineBytes bytes.
    LeaderboardEntry entry;
    world::codec::Reader name(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(fields[0].data()),
                                                     fields[0].size()));
    for (char32_t& c : entry.name) {
        auto read = name.read_char();
        if (!read) return Error{fmt::format("name \"{}\" has fewer than three characters", quoted(fields[0]))};
        c = read.value();
    }
    const auto treasure = field_number<std::int32_t>(fields[1]);
    if (!treasure) return Error{fmt::format("treasure \"{}\" is not a 32-bit integer", quoted(fields[1]))};
    entry.treasure = *treasure;
    entry.rounds = field_number<std::uint64_t>(fields[2]);
    const auto size = field_number<std::uint64_t>(fields[3]);
    if (!size) return Error{fmt::format("size \"{}\" is not an unsigned 64-bit integer", quoted(fields[3]))};
    entry.size = *size;
    return entry;
}

CsvTable parse_csv(std::string_view text) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    CsvTable table;
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        // A line ends at LF, at CR LF, or at a lone CR; a file written on any
        // system reads the same, and so does its last line whether or not an
        // append has since put a line feed after it.
        const auto end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crlf ? 2 : 1));
        }
        auto entry = parse_csv_line(line);
        if (entry) {
            table.entries.push_back(std::move(entry).value());
        } else {
            table.bad_lines.push_back({line_number, entry.error()});
        }
    }
    return table;
}

}  // namespace tolvane::leaderboard
