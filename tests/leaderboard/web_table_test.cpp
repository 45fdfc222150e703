// The web's view of a table: each sort against the game's own sorts, paging,
// and the pages' JSON and HTML read back.
#include "leaderboard/web_table.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "leaderboard/client.hpp"

namespace tolvane::leaderboard {
namespace web_table_test {

// Ties in every field, deaths among finishers, and ids that are not positions.
std::vector<LeaderboardEntry> rows() {
    // The sizes run from 100 to 106 in stored order and never repeat, so a size alone tells which
    // row ended up where, even for the two ANNs and the two BOBs.
    return {
        {name_from_ascii("BOB"), 50, 900, 100},  {name_from_ascii("ANN"), 70, std::nullopt, 101},
        {name_from_ascii("CAT"), 50, 300, 102},  {name_from_ascii("ANN"), 10, 300, 103},
        {name_from_ascii("ZED"), 70, 1200, 104}, {name_from_ascii("BOB"), -5, std::nullopt, 105},
        {name_from_ascii("EVE"), 0, 20, 106},
    };
}
// Matched to rows() by index, so id 15 belongs to position 3. The two must stay equally long.
const std::vector<std::uint64_t> kIds = {3, 8, 9, 15, 16, 40, 41};

WebTable make_table() { return WebTable(rows(), kIds); }

// order() gives positions in the stored table, not rows, so each is looked up and turned into its
// size for comparing.
std::vector<std::uint64_t> sizes_in(const WebTable& table, TableSort sort) {
    std::vector<std::uint64_t> out;
    for (const std::uint32_t position : table.order(sort)) out.push_back(table.entry(position).size);
    return out;
}

std::vector<std::uint64_t> sizes_of(const std::vector<LeaderboardEntry>& entries) {
    std::vector<std::uint64_t> out;
    for (const auto& entry : entries) out.push_back(entry.size);
    return out;
}

TEST(WebTable, EachSortIsTheGamesStableSortOverTheStoredOrder) {
    const WebTable table = make_table();
    auto by_name = rows();
    sort_by_name(by_name);
    auto by_treasure = rows();
    sort_by_treasure(by_treasure);
    auto by_time = rows();
    sort_by_finish_time(by_time);
    EXPECT_EQ(sizes_in(table, TableSort::Name), sizes_of(by_name));
    EXPECT_EQ(sizes_in(table, TableSort::Treasure), sizes_of(by_treasure));
    EXPECT_EQ(sizes_in(table, TableSort::Time), sizes_of(by_time));
    EXPECT_EQ(sizes_in(table, TableSort::Stored), sizes_of(rows()));
    // Worked out by hand: treasure 70 (ANN, ZED in stored order), 50 (BOB, CAT), 10, 0, -5.
    EXPECT_EQ(sizes_in(table, TableSort::Treasure), (std::vector<std::uint64_t>{101, 104, 100, 102, 103, 106, 105}));
}

TEST(WebTable, FindsRowsById) {
    const WebTable table = make_table();
    EXPECT_EQ(table.find(15), std::optional<std::size_t>(3));
    EXPECT_EQ(table.find(3), std::optional<std::size_t>(0));
    EXPECT_EQ(table.find(41), std::optional<std::size_t>(6));
    EXPECT_EQ(table.find(4), std::nullopt);
    EXPECT_EQ(table.find(1000), std::nullopt);
    // These ids are not ascending, so a search that counted on sorted ids would miss some: 15 now
    // sits at position 5, after 16.
    const WebTable shuffled(rows(), {9, 3, 41, 8, 16, 15, 40});
    EXPECT_EQ(shuffled.find(15), std::optional<std::size_t>(5));
    EXPECT_EQ(shuffled.find(2), std::nullopt);
}

TEST(WebTable, PageQueriesAreReadOrRefused) {
    struct QueryCase {
        std::string text;
        std::optional<PageQuery> expected;
    };
    // A missing field takes its default (treasure, 0, 100), an unknown one is passed over, and a
    // limit that is too large is cut to kMaxLimit. An unknown sort, a negative offset, a word for
    // a number or an empty value refuses the whole query, written here as nullopt.
    const std::vector<QueryCase> table = {
        {"", PageQuery{}},
        {"sort=name", PageQuery{TableSort::Name, 0, 100}},
        {"offset=200&sort=time&limit=5", PageQuery{TableSort::Time, 200, 5}},
        {"limit=99999999", PageQuery{TableSort::Treasure, 0, PageQuery::kMaxLimit}},
        {"utm=x&sort=stored", PageQuery{TableSort::Stored, 0, 100}},
        {"sort=fastest", std::nullopt},
        {"offset=-1", std::nullopt},
        {"limit=ten", std::nullopt},
        {"offset=", std::nullopt},
    };
    for (const QueryCase& c : table) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_page_query(c.text);
        // Asserted rather than expected, so that value() is not called on a query that was
        // refused.
        ASSERT_EQ(static_cast<bool>(parsed), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(parsed.value(), *c.expected);
        }
    }
}

TEST(WebTable, JsonPagesCarryRanksIdsAndPaging) {
    const WebTable table = make_table();
    // Ranks count from 1 over the whole sorted table, not over the page: offset 2 skips EVE and
    // CAT, so the page starts at rank 3.
    const auto page = nlohmann::json::parse(table_json(table, PageQuery{TableSort::Time, 2, 3}));
    EXPECT_EQ(page["sort"], "time");
    EXPECT_EQ(page["offset"], 2);
    EXPECT_EQ(page["limit"], 3);
    EXPECT_EQ(page["total"], 7);
    // By finish time: EVE 20, CAT 300, ANN 300, BOB 900, ZED 1200, then the dead ANN, BOB.
    const auto expected = nlohmann::json::parse(R"([
        {"id":15,"rank":3,"name":"ANN","treasure":10,"rounds":300,"size":103},
        {"id":3,"rank":4,"name":"BOB","treasure":50,"rounds":900,"size":100},
        {"id":16,"rank":5,"name":"ZED","treasure":70,"rounds":1200,"size":104}])");
    EXPECT_EQ(page["rows"], expected);
    const auto last = nlohmann::json::parse(table_json(table, PageQuery{TableSort::Time, 6, 100}));
    ASSERT_EQ(last["rows"].size(), 1u);
    EXPECT_TRUE(last["rows"][0]["rounds"].is_null());
    EXPECT_EQ(last["rows"][0]["name"], "BOB");
    // An offset past the end is no error: the page is empty and still tells the total.
    const auto beyond = nlohmann::json::parse(table_json(table, PageQuery{TableSort::Name, 50, 100}));
    EXPECT_TRUE(beyond["rows"].empty());
    EXPECT_EQ(beyond["total"], 7);
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(WebTable, HtmlPagesLinkSortsPagesAndRuns) {
    const WebTable table = make_table();
    const std::string first = table_html(table, PageQuery{TableSort::Treasure, 0, 3}, RowLinks{});
    // Looking backwards from position 0 can only match at the very start, so this checks how the
    // page begins.
    EXPECT_EQ(first.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(first.find("name=\"viewport\""), std::string::npos);
    EXPECT_EQ(count_of(first, "<tr><td>"), 3u);
    EXPECT_NE(first.find("<tr><td>1</td><td class=\"name\">ANN</td><td>70</td><td>dead</td><td>101</td>"),
              std::string::npos);
    EXPECT_NE(first.find("href=\"/runs/8.run\" download"), std::string::npos);
    EXPECT_NE(first.find("href=\"/?sort=name\""), std::string::npos);
    // The next page starts at 0 + 3, and the ampersand is escaped because the link stands in an
    // HTML attribute.
    EXPECT_NE(first.find("href=\"/?sort=treasure&amp;offset=3\" rel=\"next\""), std::string::npos);
    EXPECT_EQ(first.find("rel=\"prev\""), std::string::npos);
    // Offset 6 holds the last of the seven rows, BOB with -5 and id 40. The previous page starts
    // at 6 - 3 = 3, and 6 + 3 is past the end, so there is no next one.
    const std::string last = table_html(table, PageQuery{TableSort::Treasure, 6, 3}, RowLinks{true});
    EXPECT_NE(last.find("href=\"/?sort=treasure&amp;offset=3\" rel=\"prev\""), std::string::npos);
    EXPECT_EQ(last.find("rel=\"next\""), std::string::npos);
    EXPECT_NE(last.find("href=\"/watch/40\">Watch"), std::string::npos);
    // Whatever a name holds reaches the page as text.
    const WebTable odd({{name_from_ascii("<&>"), 1, 1, 1}}, {7});
    const std::string escaped = table_html(odd, PageQuery{}, RowLinks{});
    EXPECT_NE(escaped.find("&lt;&amp;&gt;"), std::string::npos);
    EXPECT_EQ(escaped.find("<&>"), std::string::npos);
    // The raw text is searched, since a parser would turn the escape back into the character. In
    // the JSON only the opening angle bracket is escaped; the other two characters stay as they
    // are.
    EXPECT_NE(table_json(odd, PageQuery{}).find("\"\\u003c&>\""), std::string::npos);
}

TEST(WebTable, BuildsFromASnapshotInStoredOrder) {
    ChunkedTableBuilder builder;
    const auto entries = rows();
    for (std::size_t i = 0; i < entries.size(); ++i) builder.add(entries[i], kIds[i]);
    // The snapshot handle is a temporary that ends with this statement, while the built table is
    // read further on.
    const auto built = WebTable::from_snapshot(*builder.publish());
    ASSERT_TRUE(built) << built.error();
    ASSERT_EQ(built.value()->size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(built.value()->entry(i), entries[i]);
        EXPECT_EQ(built.value()->id(i), kIds[i]);
    }
}

TEST(WebTable, RunMetadataIsJson) {
    // The seed is the largest 64-bit value, 2^64 - 1. A double cannot hold it and would round it
    // to 2^64, so it passes only if it is written and read as an integer.
    RunFacts facts{12, {name_from_ascii("ABC"), 150, std::nullopt, 812}, 18446744073709551615ull, 345, std::nullopt};
    const auto json = nlohmann::json::parse(run_json(facts));
    EXPECT_EQ(json["id"], 12);
    EXPECT_EQ(json["name"], "ABC");
    EXPECT_EQ(json["treasure"], 150);
    EXPECT_TRUE(json["rounds"].is_null());
    EXPECT_EQ(json["size"], 812);
    EXPECT_EQ(json["seed"].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(json["actions"], 345);
    EXPECT_TRUE(json["accepted"].is_null());
}

TEST(WebTable, TheAcceptedTimeIsAnRfc3339UtcTimeToTheSecond) {
    using namespace std::chrono;
    // Parts of a second are dropped, not rounded: 7 s and 999 ms stays 07. The other cases cover
    // the epoch itself, a leap day and single digits, which are padded to two.
    const struct {
        AcceptedTime time;
        const char* text;
    } cases[] = {
        {sys_days{2026y / December / 15} + 23h + 59min + 1s + 456ms, "2026-12-15T23:59:01Z"},
        {sys_days{1970y / January / 1} + 0ms, "1970-01-01T00:00:00Z"},
        {sys_days{2028y / February / 29} + 9h + 5min + 7s + 999ms, "2028-02-29T09:05:07Z"},
    };
    for (const auto& c : cases) {
        RunFacts facts{3, {name_from_ascii("ABC"), 1, 2, 3}, 4, 5, c.time};
        EXPECT_EQ(nlohmann::json::parse(run_json(facts))["accepted"], c.text);
    }
}

}  // namespace web_table_test
}  // namespace tolvane::leaderboard
