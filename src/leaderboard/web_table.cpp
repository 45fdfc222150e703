/*
 * Turns one snapshot of the leaderboard into the HTML page and the JSON text the web side shows. A
 * WebTable is decoded once and keeps the rows in stored order, with a ready-made list of row
 * positions for each sort, so showing a page only slices a list. A query string becomes a
 * PageQuery through parse_page_query; table_json and table_html clamp it to the table, then follow
 * the positions from order() to each row and its id. A TableScope sets headings, paths and extra
 * JSON fields but filters nothing: the rows shown are those of the table passed in.
 */
#include "leaderboard/web_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <numeric>

#include "leaderboard/daily_table.hpp"
#include "world/compact_codec.hpp"

namespace tolvane::leaderboard {

namespace {

// Ties a sort to its two spellings: name goes into URLs and JSON and is read back from queries,
// label is shown to people.
struct SortName {
    TableSort sort;
    std::string_view name;
    std::string_view label;
};
// The page lists its sort links in this order. A sort missing here could not be asked for in a
// query and would be written with an empty name.
constexpr SortName kSorts[] = {
    {TableSort::Treasure, "treasure", "Treasure"},
    {TableSort::Time, "time", "Finish time"},
    {TableSort::Name, "name", "Name"},
    {TableSort::Stored, "stored", "Order accepted"},
};

// Text for HTML and JSON alike: names hold only letters and digits today,
// but what reaches a page is escaped whatever it holds.
void append_escaped_html(std::string& out, std::string_view text) {
    for (const char c : text) {
        // Each input character is replaced once and the output is not scanned again, so "a<b&c"
        // becomes "a&lt;b&amp;c" with no entity escaped twice. Both kinds of quote are covered, so
        // the result also fits inside a quoted attribute.
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the test for control characters below; as unsigned they are 0x80 or more and are
        // copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += fmt::format("\\u{:04x}", byte);
        } else if (c == '<') {
            out += "\\u003c";  // safe inside a script element too
        } else {
            out += c;
        }
    }
    out += '"';
}

// Accepts plain decimal digits only: "50" gives 50, while an empty text, a sign, a space, "12x" or
// a number beyond 64 bits gives nullopt.
std::optional<std::uint64_t> whole_number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // must be compared too: for "12x" it stops at the x.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view sort_label(TableSort sort) {
    for (const SortName& known : kSorts)
        if (known.sort == sort) return known.label;
    return "";
}

// The result is meant for an HTML attribute, which is why the separator is already written as
// &amp;. For path "/", the time sort and offset 50 it gives "/?sort=time&amp;offset=50"; offset 0
// is left out.
std::string page_href(std::string_view path, TableSort sort, std::uint64_t offset) {
    std::string href = fmt::format("{}?sort={}", path, sort_name(sort));
    if (offset > 0) href += fmt::format("&amp;offset={}", offset);
    return href;
}

}  // namespace

// The seed is derived from the day here, so the two agree in a scope made this way; the day is
// kept for the texts that show a date.
TableScope TableScope::of_day(std::chrono::year_month_day day) { return {Kind::Daily, seed_of_day(day), day}; }

// A daily table is addressed by its seed, not its date. The result carries no query, so page_href
// can append one directly.
std::string page_path(const TableScope& scope) {
    switch (scope.kind) {
        case TableScope::Kind::Whole: return "/";
        case TableScope::Kind::Seed: return fmt::format("/seed/{}", scope.seed);
        case TableScope::Kind::Daily: return fmt::format("/daily/{}", scope.seed);
    }
    return "/";
}

std::string json_path(const TableScope& scope) {
    switch (scope.kind) {
        case TableScope::Kind::Whole: return "/api/v1/table";
        case TableScope::Kind::Seed: return fmt::format("/api/v1/seed/{}", scope.seed);
        case TableScope::Kind::Daily: return fmt::format("/api/v1/daily/{}", scope.seed);
    }
    return "/api/v1/table";
}

std::string_view sort_name(TableSort sort) {
    for (const SortName& known : kSorts)
        if (known.sort == sort) return known.name;
    return "";
}

// The match is exact and case-sensitive, so "Time" is not a known sort.
std::optional<TableSort> sort_from_name(std::string_view name) {
    for (const SortName& known : kSorts)
        if (known.name == name) return known.sort;
    return std::nullopt;
}

WebTable::WebTable(std::vector<LeaderboardEntry> entries, std::vector<std::uint64_t> ids)
    : entries_(std::move(entries)), ids_(std::move(ids)) {
    if (ids_.size() != entries_.size()) {
        // A snapshot without ids: positions stand in for them.
        ids_.resize(entries_.size());
        std::iota(ids_.begin(), ids_.end(), std::uint64_t{0});
    }
    // Position i stands for row i in both entries_ and ids_. The sorted lists hold such positions,
    // not copies of rows, and this unsorted list is the stored order itself.
    stored_.resize(entries_.size());
    std::iota(stored_.begin(), stored_.end(), std::uint32_t{0});
    ids_ascending_ = std::is_sorted(ids_.begin(), ids_.end());
    const auto& rows = entries_;
    by_treasure_ = stored_;
    // Each sort starts from stored order and is stable, so rows with equal treasure stay in the
    // order they were accepted; the sorts below settle ties the same way.
    std::stable_sort(by_treasure_.begin(), by_treasure_.end(),
                     [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].treasure > rows[b].treasure; });
    by_time_ = stored_;
    std::stable_sort(by_time_.begin(), by_time_.end(), [&rows](std::uint32_t a, std::uint32_t b) {
        const LeaderboardEntry& x = rows[a];
        const LeaderboardEntry& y = rows[b];
        if (x.rounds && y.rounds) return *x.rounds < *y.rounds;
        // Rows without rounds come after all rows that have them, and two such rows count as
        // equal, which keeps the ordering consistent as the sort requires. Rounds of 30, none and
        // 12 give the positions 2, 0, 1.
        return x.rounds.has_value() && !y.rounds.has_value();
    });
    by_name_ = stored_;
    std::stable_sort(by_name_.begin(), by_name_.end(),
                     [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].name < rows[b].name; });
}

// Decodes every chunk into rows; one unreadable row fails the whole table instead of leaving a gap
// that would shift later rows against their ids.
Result<std::shared_ptr<const WebTable>> WebTable::from_snapshot(const ChunkedTable& table) {
    std::vector<LeaderboardEntry> entries;
    entries.reserve(table.entry_count());
    for (const ChunkedTable::Chunk& chunk : table.chunks()) {
        // Each chunk gets its own reader, so a row must lie wholly within one chunk.
        world::codec::Reader reader(*chunk);
        while (reader.remaining() > 0) {
            auto entry = read_entry(reader);
            if (!entry) return Error{entry.error()};
            entries.push_back(entry.value());
        }
    }
    if (entries.size() != table.entry_count()) return Error{"the table's rows do not match its count"};
    return std::make_shared<const WebTable>(std::move(entries), table.ids());
}

// The span points into this table's own lists and is valid only while the table lives.
std::span<const std::uint32_t> WebTable::order(TableSort sort) const {
    switch (sort) {
        case TableSort::Treasure: return by_treasure_;
        case TableSort::Time: return by_time_;
        case TableSort::Name: return by_name_;
        case TableSort::Stored: return stored_;
    }
    return stored_;
}

// Gives the row's position in stored order, not its rank in a sort. Both searches return the first
// match if an id occurs twice.
std::optional<std::size_t> WebTable::find(std::uint64_t id) const {
    if (ids_ascending_) {
        const auto found = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (found == ids_.end() || *found != id) return std::nullopt;
        return static_cast<std::size_t>(found - ids_.begin());
    }
    const auto found = std::find(ids_.begin(), ids_.end(), id);
    if (found == ids_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - ids_.begin());
}

// Expects the text without its leading "?". Keys it does not know are skipped, a repeated key's
// last value wins, and what is not given keeps PageQuery's default. Values are compared as they
// stand, with no percent-decoding.
Result<PageQuery> parse_page_query(std::string_view query) {
    PageQuery page;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        // With no '&' left, find returns npos and substr takes the rest, so the last pair needs no
        // special case; query then becomes empty and ends the loop.
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        // A key without '=' gets an empty value, so a bare "sort" or "limit" is refused as an
        // error and not taken as absent.
        const std::string_view value = equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1);
        if (key == "sort") {
            const auto sort = sort_from_name(value);
            if (!sort) return Error{fmt::format("unknown sort \"{}\"", value)};
            page.sort = *sort;
        } else if (key == "offset" || key == "limit") {
            const auto number = whole_number(value);
            if (!number) return Error{fmt::format("{} must be a whole number", key)};
            if (key == "offset") page.offset = *number;
            else page.limit = std::min(*number, PageQuery::kMaxLimit);
        }
    }
    return page;
}

std::string table_json(const WebTable& table, const PageQuery& query, const TableScope& scope) {
    const std::span<const std::uint32_t> order = table.order(query.sort);
    // An offset past the end is clamped, giving an empty page and no out-of-range read. With 10
    // rows, offset 8 and limit 5, first is 8 and last is 10, so ranks 9 and 10 are written.
    const std::uint64_t first = std::min<std::uint64_t>(query.offset, order.size());
    const std::uint64_t last = std::min<std::uint64_t>(order.size(), first + query.limit);
    std::string out;
    out.reserve(96 + (last - first) * 96);
    out += '{';
    if (scope.kind != TableScope::Kind::Whole) out += fmt::format("\"seed\":{},", scope.seed);
    if (scope.kind == TableScope::Kind::Daily) out += fmt::format("\"date\":\"{}\",", iso_date(scope.day));
    // The offset and limit are echoed as asked, before clamping; total is the size of the whole
    // table, so a client can tell when to stop paging.
    out += fmt::format("\"sort\":\"{}\",\"offset\":{},\"limit\":{},\"total\":{},\"rows\":[", sort_name(query.sort),
                       query.offset, query.limit, order.size());
    for (std::uint64_t rank = first; rank < last; ++rank) {
        const std::size_t position = order[rank];
        const LeaderboardEntry& entry = table.entry(position);
        if (rank != first) out += ',';
        // The rank counts from 1 within the chosen sort, so the same run has another rank under
        // another sort, while its id stays the same.
        out += fmt::format("{{\"id\":{},\"rank\":{},\"name\":", table.id(position), rank + 1);
        append_json_string(out, name_to_utf8(entry.name));
        if (entry.rounds) {
            out += fmt::format(",\"treasure\":{},\"rounds\":{},\"size\":{}}}", entry.treasure, *entry.rounds, entry.size);
        } else {
            out += fmt::format(",\"treasure\":{},\"rounds\":null,\"size\":{}}}", entry.treasure, entry.size);
        }
    }
    out += "]}";
    return out;
}

std::string table_html(const WebTable& table, const PageQuery& query, const RowLinks& links,
                       const TableScope& scope) {
    const std::string path = page_path(scope);
    // Title and heading are put together from fixed words, numbers and a date, and go into the
    // page unescaped; a name placed here would need append_escaped_html.
    std::string title = "Tolvane leaderboard";
    std::string heading = "Leaderboard";
    if (scope.kind == TableScope::Kind::Seed) {
        title += fmt::format(": seed {}", scope.seed);
        heading = fmt::format("Seed {}", scope.seed);
    } else if (scope.kind == TableScope::Kind::Daily) {
        title += fmt::format(": {} (seed {})", iso_date(scope.day), scope.seed);
        heading = fmt::format("Daily table of {} (seed {})", iso_date(scope.day), scope.seed);
    }
    const std::span<const std::uint32_t> order = table.order(query.sort);
    const std::uint64_t first = std::min<std::uint64_t>(query.offset, order.size());
    const std::uint64_t last = std::min<std::uint64_t>(order.size(), first + query.limit);
    std::string out;
    out.reserve(2048 + (last - first) * 256);
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>";
    out += title;
    out +=
        "</title>\n<style>\n"
        "body{font-family:system-ui,sans-serif;margin:0 auto;padding:0.5em;max-width:48em;}\n"
        "table{border-collapse:collapse;width:100%;}\n"
        "th,td{padding:0.3em 0.4em;text-align:right;border-bottom:1px solid #ccc;}\n"
        "th.name,td.name{text-align:left;font-family:monospace;}\n"
        "nav a,nav strong{margin-right:0.8em;display:inline-block;padding:0.2em 0;}\n"
        "</style>\n</head>\n<body>\n";
    out += fmt::format("<h1>{}</h1>\n<nav id=\"tables\">", heading);
    // The daily link names no date, so that a page kept from before midnight
    // still leads to the new day's table.
    if (scope.kind != TableScope::Kind::Whole) out += "<a href=\"/\">All runs</a>";
    out += "<a href=\"/daily\">Today's daily table</a></nav>\n<nav id=\"sorts\">Sort by: ";
    for (const SortName& known : kSorts) {
        // The current sort is shown as plain bold text; the other links start at offset 0, since a
        // position in one order means nothing in another.
        if (known.sort == query.sort) {
            out += fmt::format("<strong>{}</strong>", known.label);
        } else {
            out += fmt::format("<a href=\"{}\" rel=\"nofollow\">{}</a>", page_href(path, known.sort, 0), known.label);
        }
    }
    out += "</nav>\n";
    if (order.empty()) {
        out += "<p>No runs yet.</p>\n";
    } else {
        out += fmt::format("<p>Runs {} to {} of {}, by {}.</p>\n", first + 1, last, order.size(),
                           sort_label(query.sort));
        out += "<table>\n<thead><tr><th>Rank</th><th class=\"name\">Name</th><th>Treasure</th><th>Rounds</th>"
               "<th>Size</th><th>Watch</th><th>Record</th></tr></thead>\n<tbody>\n";
        for (std::uint64_t rank = first; rank < last; ++rank) {
            const std::size_t position = order[rank];
            const LeaderboardEntry& entry = table.entry(position);
            const std::uint64_t id = table.id(position);
            out += fmt::format("<tr><td>{}</td><td class=\"name\">", rank + 1);
            append_escaped_html(out, name_to_utf8(entry.name));
            // A run without rounds shows as "dead" here, where the JSON has null.
            out += fmt::format("</td><td>{}</td><td>{}</td><td>{}</td>", entry.treasure,
                               entry.rounds ? fmt::format("{}", *entry.rounds) : std::string("dead"), entry.size);
            // Without a watch page the link leads to the run's own file; the download attribute
            // below makes the browser save that same file.
            if (links.watch_page) {
                out += fmt::format("<td><a href=\"/watch/{}\">Watch</a></td>", id);
            } else {
                out += fmt::format("<td><a href=\"/runs/{}.run\">Watch</a></td>", id);
            }
            out += fmt::format("<td><a href=\"/runs/{0}.run\" download=\"run-{0}.run\">Download</a></td></tr>\n", id);
        }
        out += "</tbody>\n</table>\n";
    }
    out += "<nav id=\"pages\">";
    if (first > 0) {
        // The numbers are unsigned, so the test keeps first 30 with limit 50 from wrapping around
        // and gives 0. After an offset past the end, first equals the row count: 120 rows and
        // limit 50 link back to offset 70.
        const std::uint64_t previous = first > query.limit ? first - query.limit : 0;
        out += fmt::format("<a href=\"{}\" rel=\"prev\">Previous page</a>", page_href(path, query.sort, previous));
    }
    // With a limit of 0, last equals first, and a next link would lead to the same empty page
    // again.
    if (last < order.size() && query.limit > 0) {
        out += fmt::format("<a href=\"{}\" rel=\"next\">Next page</a>", page_href(path, query.sort, last));
    }
    out += fmt::format("</nav>\n<p><a href=\"{}\">This table as JSON</a></p>\n</body>\n</html>\n", json_path(scope));
    return out;
}

namespace {

// "2026-12-15T23:59:01Z": the time in UTC, cut to the second.
std::string rfc3339_utc(AcceptedTime time) {
    // floor rounds toward the earlier second even before 1970, where a plain cast would round
    // toward zero: half a second before the epoch gives 23:59:59 on 1969-12-31.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date(day);
    // Because day was floored as well, the difference lies between 0 and 86399 seconds, so no
    // clock field is negative.
    const std::chrono::hh_mm_ss clock(seconds - day);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

}  // namespace

// Describes one run. Rounds and the accepted time are always present as keys, with null when there
// is no value, so readers need not test for a missing key.
std::string run_json(const RunFacts& facts) {
    std::string out = fmt::format("{{\"id\":{},\"name\":", facts.id);
    append_json_string(out, name_to_utf8(facts.entry.name));
    // The optional values are turned into finished JSON text first; the quotes belong to the time
    // and not to the format string, or a missing time would come out as the string "null".
    out += fmt::format(",\"treasure\":{},\"rounds\":{},\"size\":{},\"seed\":{},\"actions\":{},\"accepted\":{}}}",
                       facts.entry.treasure,
                       facts.entry.rounds ? fmt::format("{}", *facts.entry.rounds) : std::string("null"),
                       facts.entry.size, facts.seed, facts.actions,
                       facts.accepted ? "\"" + rfc3339_utc(*facts.accepted) + "\"" : std::string("null"));
    return out;
}

}  // namespace tolvane::leaderboard
