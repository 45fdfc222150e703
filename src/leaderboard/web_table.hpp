#pragma once
// The table as the web shows it: the rows of a snapshot decoded once, their
// orders for each sort worked out once, and the pages (HTML and JSON) as pure
// functions of those. A WebTable never changes; a new snapshot makes a new one.
// It may hold any selection of rows (the whole table, or one seed's), since
// it is built from rows and ids, not from the store.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/store.hpp"
#include "leaderboard/table_snapshot.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

// The game's three orders of the table, each stable over the stored order,
// and the stored order itself (oldest accepted first).
enum class TableSort { Treasure, Time, Name, Stored };
inline constexpr TableSort kDefaultSort = TableSort::Treasure;

std::string_view sort_name(TableSort sort);
std::optional<TableSort> sort_from_name(std::string_view name);

class WebTable {
public:
    // `ids` matches `entries` one to one.
    WebTable(std::vector<LeaderboardEntry> entries, std::vector<std::uint64_t> ids);
    // The rows of a snapshot, in stored order.
    static Result<std::shared_ptr<const WebTable>> from_snapshot(const ChunkedTable& table);

    std::size_t size() const { return entries_.size(); }
    const LeaderboardEntry& entry(std::size_t position) const { return entries_[position]; }
    std::uint64_t id(std::size_t position) const { return ids_[position]; }
    // Stored positions in the order of `sort`.
    std::span<const std::uint32_t> order(TableSort sort) const;
    // The stored position of the row with this id.
    std::optional<std::size_t> find(std::uint64_t id) const;

private:
    std::vector<LeaderboardEntry> entries_;
    std::vector<std::uint64_t> ids_;
    std::vector<std::uint32_t> by_treasure_, by_time_, by_name_, stored_;
    bool ids_ascending_ = true;
};

// Which rows a page shows.
struct PageQuery {
    static constexpr std::uint64_t kDefaultLimit = 100;
    static constexpr std::uint64_t kMaxLimit = 10'000;
    TableSort sort = kDefaultSort;
    std::uint64_t offset = 0;
    std::uint64_t limit = kDefaultLimit;
    friend bool operator==(const PageQuery&, const PageQuery&) = default;
};

// The query string of a table request ("sort=name&offset=100&limit=50"); an
// unknown sort, or a number that is not one, is an error; a limit above the
// most is lowered to it; unknown parameters are ignored.
Result<PageQuery> parse_page_query(std::string_view query);

// Where a row's links lead.
struct RowLinks {
    bool watch_page = false;  // a viewer page exists: Watch opens /watch/{id}, else the download
};

// Which table a page shows: the whole table (at /), one seed's rows (at
// /seed/{seed}), or a day's, the seed YYYYMMDD (at /daily/YYYYMMDD). It names
// the page, and its sort and paging links stay within the same table.
struct TableScope {
    enum class Kind { Whole, Seed, Daily };
    Kind kind = Kind::Whole;
    std::uint64_t seed = 0;                // Seed and Daily
    std::chrono::year_month_day day = {};  // Daily
    static TableScope whole() { return {}; }
    static TableScope of_seed(std::uint64_t seed) { return {Kind::Seed, seed, {}}; }
    static TableScope of_day(std::chrono::year_month_day day);
};
// Where the scope's page lives ("/", "/seed/7", "/daily/20261215") and its JSON.
std::string page_path(const TableScope& scope);
std::string json_path(const TableScope& scope);

// The JSON of a page: {"sort","offset","limit","total","rows":[{id,rank,name,treasure,rounds,size}]},
// led by "seed" for a seed's table and by "seed" and "date" ("2026-12-15") for a day's.
std::string table_json(const WebTable& table, const PageQuery& query, const TableScope& scope = {});
// A whole HTML5 document of the page, with sort and paging links.
std::string table_html(const WebTable& table, const PageQuery& query, const RowLinks& links,
                       const TableScope& scope = {});

// One run's metadata as JSON. `accepted` is an RFC 3339 time in UTC to the
// second ("2026-12-15T23:59:01Z"), null when the time is not known.
struct RunFacts {
    std::uint64_t id = 0;
    LeaderboardEntry entry;
    std::uint64_t seed = 0;
    std::uint64_t actions = 0;
    std::optional<AcceptedTime> accepted;
};
std::string run_json(const RunFacts& facts);

}  // namespace tolvane::leaderboard
