// The HTTP side's answers without sockets: a table too large to redo on the
// event loop keeps its last version on show until the new one is ready; the
// seed and daily tables list their seed's rows, are kept per version of those
// rows, and stay within bounds however many seeds are asked for.
#include "leaderboard/http_site.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tolvane::leaderboard {
namespace http_site_test {

// Row i gets id i, rounds i, a treasure that wraps at 1000 and a size that wraps at 7, so row 1003
// has treasure 3, rounds 1003 and size 42. Two calls with the same count build separate snapshots
// with equal rows.
TableSnapshot table_of(std::uint64_t rows) {
    ChunkedTableBuilder builder;
    for (std::uint64_t i = 0; i < rows; ++i)
        builder.add({name_from_ascii("ABC"), static_cast<std::int32_t>(i % 1000), i, 40 + i % 7}, i);
    return builder.publish();
}

// A plain GET with the other fields at their defaults; callers then set if_none_match or replace
// the method for the case at hand.
HttpRequest get(std::string target) {
    HttpRequest request;
    request.method = "GET";
    request.target = std::move(target);
    return request;
}

// Reads the row count out of a table's JSON answer. The checks are EXPECTs, so a wrong status is
// reported and parsing still goes on; a body that is not JSON, or has no numeric total, then
// throws and fails the test.
std::uint64_t total_in(const SiteAnswer& answer) {
    EXPECT_EQ(answer.kind, SiteAnswer::Kind::Respond);
    EXPECT_EQ(answer.response->status, 200);
    return nlohmann::json::parse(answer.response->body)["total"].get<std::uint64_t>();
}

// The site is built with the first version, so its first answer must already be complete; the
// second version may arrive late, and the test polls for it.
TEST(HttpSite, ALargeTableIsRedoneAsideWhileItsLastVersionIsShown) {
    Metrics metrics;
    ServerConfig config;
    const TableSnapshot first = table_of(30'000);
    HttpSite site(config, metrics, first);
    EXPECT_EQ(total_in(site.answer(get("/api/v1/table"), first, true)), 30'000u);
    // Taken before the second version is offered, so the last check compares the tags of two
    // different versions.
    const std::string first_etag = site.table_etag(first);

    const TableSnapshot second = table_of(30'001);
    // Right after the change the old version may still be shown, with its own ETag; soon the new one is.
    std::uint64_t total = total_in(site.answer(get("/api/v1/table"), second, true));
    // Both totals are allowed because the new version may be finished before the first request for
    // it is answered; any third number would be a half-made table.
    EXPECT_TRUE(total == 30'000u || total == 30'001u);
    // Polls for about 30 seconds at most (3000 waits of 10 ms). If the new version never appears,
    // the loop ends and the check after it fails instead of the test hanging.
    for (int i = 0; i < 3000 && total != 30'001u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        total = total_in(site.answer(get("/api/v1/table"), second, true));
    }
    EXPECT_EQ(total, 30'001u);
    EXPECT_NE(site.table_etag(second), first_etag);
}

// With ten rows there is no waiting: the first request that passes the second snapshot must
// already show it, so a loop like the one in the large-table test would hide a failure here.
TEST(HttpSite, ASmallTableIsRedoneAtOnceAndEachVersionHasItsETag) {
    Metrics metrics;
    ServerConfig config;
    const TableSnapshot first = table_of(10);
    HttpSite site(config, metrics, first);
    const std::string etag = site.table_etag(first);
    // The same conditional request is sent against both versions: its tag matches the first,
    // giving 304, and no longer matches the second, giving a full 200.
    HttpRequest revalidate = get("/");
    revalidate.if_none_match = etag;
    EXPECT_EQ(site.answer(revalidate, first, true).response->status, 304);
    const TableSnapshot second = table_of(11);
    EXPECT_EQ(total_in(site.answer(get("/api/v1/table"), second, true)), 11u);
    EXPECT_EQ(site.answer(revalidate, second, true).response->status, 200);
    EXPECT_NE(site.table_etag(second), etag);
    // The same page twice is the same shared response, not a copy.
    EXPECT_EQ(site.answer(get("/api/v1/table?sort=name"), second, true).response,
              site.answer(get("/api/v1/table?sort=name"), second, true).response);
}

// Seed and daily tables: three rows of seed 7, two of the day 2026-12-15
// (seed 20261215), none of any other seed; today is that day.
struct SeedSite {
    // Looked up by the site's callback at request time, so a test changes a seed's rows by
    // assigning a new snapshot here, without building the site again.
    std::map<std::uint64_t, TableSnapshot> seeds;
    Metrics metrics;
    ServerConfig config;
    // Declared after the map its callback reads, so it is destroyed before that map.
    std::unique_ptr<HttpSite> site;
    // Read through the set_today callback, so assigning another date moves the site to that day. A
    // day's seed is its date written as digits: 2026-12-15 is 20261215.
    std::chrono::year_month_day today{std::chrono::year{2026}, std::chrono::December, std::chrono::day{15}};

    // Both callbacks capture this, so a fixture has to stay at the address where it was built.
    SeedSite() {
        ChunkedTableBuilder seven;
        // Stored order ids 3, 9, 12: treasure order 12, 3, 9; name order 9, 12, 3.
        seven.add({name_from_ascii("CAT"), 20, 500, 90}, 3);
        // The run without rounds: it sorts last by time, after 500 and 700, which gives the time
        // order 3, 12, 9.
        seven.add({name_from_ascii("ANN"), 5, std::nullopt, 80}, 9);
        seven.add({name_from_ascii("BOB"), 40, 700, 70}, 12);
        seeds[7] = seven.publish();
        ChunkedTableBuilder daily;
        daily.add({name_from_ascii("DAN"), 1, 300, 60}, 5);
        daily.add({name_from_ascii("EVE"), 9, 200, 50}, 14);
        seeds[20261215] = daily.publish();
        site = std::make_unique<HttpSite>(config, metrics, table_of(20), [this](std::uint64_t seed) {
            const auto found = seeds.find(seed);
            // A seed without rows gets a new empty table on each lookup, never a null pointer. Two
            // requests for such a seed therefore see different table objects with equal contents,
            // and sharing a response between them cannot depend on the table's address.
            return found == seeds.end() ? std::make_shared<const ChunkedTable>() : found->second;
        });
        site->set_today([this] { return today; });
    }
    // Sends one request along with a newly built whole table of 20 rows. Those rows belong to no
    // seed in the map, so a seed page that counted them would show a wrong total.
    SiteAnswer ask(const std::string& target, const std::string& method = "GET") {
        HttpRequest request = get(target);
        request.method = method;
        return site->answer(request, table_of(20), true);
    }
};

// Keeps the order of the page's rows, which is what lets a comparison of ids prove the sort; a
// page without rows gives an empty list.
std::vector<std::uint64_t> ids_in(const nlohmann::json& page) {
    std::vector<std::uint64_t> ids;
    for (const auto& row : page["rows"]) ids.push_back(row["id"].get<std::uint64_t>());
    return ids;
}

TEST(HttpSite, SeedAndDailyJsonListTheSeedsRowsInEachSortAndPage) {
    SeedSite fixture;
    struct Case {
        std::string target;
        // For a daily table this is the number formed by the date, also when the address is the
        // undated one.
        std::uint64_t seed;
        std::string date;  // empty: no "date" field
        // Counts the seed's rows, not the page's: an offset of 5 into three rows gives no ids but
        // still a total of 3.
        std::uint64_t total;
        std::vector<std::uint64_t> ids;
        // Ranks start at 1 and count from the top of the sorted table, not of the page. With
        // stored order 3, 9, 12, offset 1 shows id 9 at rank 2. Unused, and left 0, where the page
        // has no rows.
        std::uint64_t first_rank;
    };
    // Without a sort the highest treasure comes first. The edges covered are an offset past the
    // end, a seed with no rows, the largest 64-bit seed and a leap day.
    const Case cases[] = {
        {"/api/v1/seed/7", 7, "", 3, {12, 3, 9}, 1},
        {"/api/v1/seed/7?sort=name", 7, "", 3, {9, 12, 3}, 1},
        {"/api/v1/seed/7?sort=time", 7, "", 3, {3, 12, 9}, 1},
        {"/api/v1/seed/7?sort=stored&offset=1&limit=1", 7, "", 3, {9}, 2},
        {"/api/v1/seed/7?offset=5", 7, "", 3, {}, 0},
        {"/api/v1/seed/8", 8, "", 0, {}, 0},
        {"/api/v1/seed/18446744073709551615", 18446744073709551615ull, "", 0, {}, 0},
        {"/api/v1/daily/20261215", 20261215, "2026-12-15", 2, {14, 5}, 1},
        {"/api/v1/daily/20261215?sort=time&offset=1", 20261215, "2026-12-15", 2, {5}, 2},
        {"/api/v1/daily", 20261215, "2026-12-15", 2, {14, 5}, 1},
        {"/api/v1/daily/20240229", 20240229, "2024-02-29", 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const SiteAnswer answer = fixture.ask(c.target);
        ASSERT_EQ(answer.kind, SiteAnswer::Kind::Respond);
        ASSERT_EQ(answer.response->status, 200);
        const auto page = nlohmann::json::parse(answer.response->body);
        EXPECT_EQ(page["seed"].get<std::uint64_t>(), c.seed);
        if (c.date.empty()) {
            // The field has to be left out altogether; a null date would still count as contained.
            EXPECT_FALSE(page.contains("date"));
        } else {
            EXPECT_EQ(page["date"], c.date);
        }
        EXPECT_EQ(page["total"].get<std::uint64_t>(), c.total);
        EXPECT_EQ(ids_in(page), c.ids);
        // An empty page has no row 0 to read a rank from.
        if (!c.ids.empty()) {
            EXPECT_EQ(page["rows"][0]["rank"].get<std::uint64_t>(), c.first_rank);
        }
    }
    // The whole table's JSON names no seed.
    EXPECT_FALSE(nlohmann::json::parse(fixture.ask("/api/v1/table").response->body).contains("seed"));
}

// Looks for exact pieces of HTML, so a change of wording, attribute order or escaping in the pages
// has to be made here too.
TEST(HttpSite, SeedAndDailyPagesNameTheirTableAndLinkWithinIt) {
    SeedSite fixture;
    struct Case {
        std::string target;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // In treasure order 12, 3, 9, one row from offset 1 is CAT at rank 2, with BOB and ANN outside
    // the page. The previous link leaves out its offset of 0, and the next one has offset 2. Links
    // on the undated daily page name the date, so they stay on that day after midnight.
    const Case cases[] = {
        {"/seed/7?limit=1&offset=1",
         {"<title>Tolvane leaderboard: seed 7</title>", "<h1>Seed 7</h1>", "<a href=\"/\">All runs</a>",
          "<a href=\"/daily\">Today's daily table</a>", "href=\"/seed/7?sort=name\"",
          "href=\"/seed/7?sort=treasure\" rel=\"prev\"", "href=\"/seed/7?sort=treasure&amp;offset=2\" rel=\"next\"",
          "<tr><td>2</td><td class=\"name\">CAT</td>", "href=\"/api/v1/seed/7\""},
         {"href=\"/?sort", "<td class=\"name\">BOB", "<td class=\"name\">ANN"}},
        {"/daily",
         {"<h1>Daily table of 2026-12-15 (seed 20261215)</h1>", "href=\"/daily/20261215?sort=time\"",
          "<tr><td>1</td><td class=\"name\">EVE</td>", "<tr><td>2</td><td class=\"name\">DAN</td>",
          "href=\"/api/v1/daily/20261215\""},
         {"href=\"/?sort", "rel=\"next\"", "rel=\"prev\""}},
        {"/daily/20270101", {"<h1>Daily table of 2027-01-01 (seed 20270101)</h1>", "<p>No runs yet.</p>"}, {"<table>"}},
        {"/", {"<h1>Leaderboard</h1>", "<a href=\"/daily\">Today's daily table</a>", "href=\"/?sort=name\""},
         {"All runs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const SiteAnswer answer = fixture.ask(c.target);
        ASSERT_EQ(answer.response->status, 200);
        const std::string& body = answer.response->body;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(body.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(answer.response->head.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
        for (const std::string& text : c.present) EXPECT_NE(body.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent) EXPECT_EQ(body.find(text), std::string::npos) << text;
    }
}

// A seed or date that cannot be read makes the address unknown, 404, while a bad query on a table
// that exists is 400.
TEST(HttpSite, BadSeedsDatesAndQueriesAreRefused) {
    SeedSite fixture;
    // The seed 18446744073709551616 is one more than 64 bits hold and must not wrap to 0. Dates
    // need exactly eight digits and a day that exists, which rules out February 30, month 13 and
    // year 0.
    const std::pair<std::string, int> cases[] = {
        {"/seed/", 404},
        {"/seed/abc", 404},
        {"/seed/-1", 404},
        {"/seed/+7", 404},
        {"/seed/7/", 404},
        {"/seed/18446744073709551616", 404},
        {"/api/v1/seed/7x", 404},
        {"/daily/", 404},
        {"/daily/2026121", 404},
        {"/daily/202612150", 404},
        {"/daily/20260230", 404},
        {"/daily/20261301", 404},
        {"/daily/00001215", 404},
        {"/api/v1/daily/2026-12-15", 404},
        {"/daily/20261215/", 404},
        {"/dailyx", 404},
        {"/seed/7?sort=fastest", 400},
        {"/api/v1/daily?limit=many", 400},
    };
    for (const auto& [target, status] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(fixture.ask(target).response->status, status);
    }
    // These addresses are valid, so the method alone decides: POST and DELETE are refused, HEAD is
    // answered like GET.
    EXPECT_EQ(fixture.ask("/seed/7", "POST").response->status, 405);
    EXPECT_EQ(fixture.ask("/api/v1/daily", "DELETE").response->status, 405);
    EXPECT_EQ(fixture.ask("/seed/7", "HEAD").response->status, 200);
}

// Cuts the value out of the header text, from the six characters of the name, colon and space up
// to the line's end. With the header at 20 and its line end at 40, that is 14 characters from 26.
std::string etag_of(const SiteAnswer& answer) {
    const std::string& head = answer.response->head;
    const std::size_t at = head.find("ETag: ");
    // Empty stands for no tag at all, so a test should check for that before comparing two tags,
    // or two missing ones would pass as equal.
    if (at == std::string::npos) return {};
    return head.substr(at + 6, head.find("\r\n", at) - at - 6);
}

TEST(HttpSite, ASeedsPagesAreKeptPerVersionOfItsRowsAndTodaysTableChangesAtMidnight) {
    SeedSite fixture;
    // Held to the end of the test, so its response stays alive and a later equal pointer really
    // means the same object.
    const SiteAnswer first = fixture.ask("/api/v1/seed/7");
    const std::string etag = etag_of(first);
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(fixture.ask("/api/v1/seed/7").response, first.response);  // shared, not made again
    // The tag came from the JSON page but is sent for an HTML page in another sort: one tag covers
    // a seed's pages in both forms.
    HttpRequest revalidate = get("/seed/7?sort=name");
    revalidate.if_none_match = etag;
    EXPECT_EQ(fixture.site->answer(revalidate, table_of(20), true).response->status, 304);

    // Another seed's new row leaves seed 7's version as it was.
    ChunkedTableBuilder other;
    other.add({name_from_ascii("FAY"), 3, 100, 40}, 30);
    fixture.seeds[8] = other.publish();
    EXPECT_EQ(etag_of(fixture.ask("/api/v1/seed/8")).empty(), false);
    EXPECT_EQ(fixture.ask("/api/v1/seed/7").response, first.response);
    EXPECT_EQ(fixture.site->answer(revalidate, table_of(20), true).response->status, 304);

    // A new row of seed 7: a new version, with the row in it.
    ChunkedTableBuilder seven;
    // The three old rows are added again with their ids, so the one difference from the first
    // version is the row with id 31. Its treasure of 99 puts it first.
    seven.add({name_from_ascii("CAT"), 20, 500, 90}, 3);
    seven.add({name_from_ascii("ANN"), 5, std::nullopt, 80}, 9);
    seven.add({name_from_ascii("BOB"), 40, 700, 70}, 12);
    seven.add({name_from_ascii("GUS"), 99, 800, 30}, 31);
    fixture.seeds[7] = seven.publish();
    const SiteAnswer second = fixture.ask("/api/v1/seed/7");
    EXPECT_NE(etag_of(second), etag);
    EXPECT_EQ(ids_in(nlohmann::json::parse(second.response->body)), (std::vector<std::uint64_t>{31, 12, 3, 9}));
    EXPECT_EQ(fixture.site->answer(revalidate, table_of(20), true).response->status, 200);

    // Today's page is the dated page of today; at midnight it becomes the next
    // day's, with another ETag, though neither day has a row to tell them apart.
    fixture.today = std::chrono::year_month_day{std::chrono::year{2027}, std::chrono::January, std::chrono::day{1}};
    const SiteAnswer new_year = fixture.ask("/daily");
    EXPECT_EQ(new_year.response, fixture.ask("/daily/20270101").response);
    fixture.today = std::chrono::year_month_day{std::chrono::year{2027}, std::chrono::January, std::chrono::day{2}};
    // A browser holding yesterday's empty page. If the tag depended on the rows alone, this would
    // be answered 304 and the old date would stay on show.
    HttpRequest stale = get("/daily");
    stale.if_none_match = etag_of(new_year);
    const SiteAnswer next_day = fixture.site->answer(stale, table_of(20), true);
    EXPECT_EQ(next_day.response->status, 200);
    EXPECT_NE(next_day.response->body.find("(seed 20270102)"), std::string::npos);
    EXPECT_NE(etag_of(next_day), etag_of(new_year));
}

// Two limits are tested in turn: many seeds with tiny pages reach the limit on their number, and a
// few seeds with large pages reach the limit on bytes.
TEST(HttpSite, RequestsForEverNewSeedsKeepBoundedMemory) {
    SeedSite fixture;
    // Many seeds nobody played: no more than the most kept.
    for (std::uint64_t seed = 1'000'000; seed < 1'000'000 + 3 * HttpSite::kMaxKeptSeeds; ++seed)
        ASSERT_EQ(fixture.ask("/api/v1/seed/" + std::to_string(seed)).response->status, 200);
    EXPECT_EQ(fixture.site->kept_seeds(), HttpSite::kMaxKeptSeeds);
    EXPECT_LE(fixture.site->kept_seed_bytes(), HttpSite::kMaxSeedBytes);

    // Large pages of a few seeds with many rows: no more than the most bytes.
    ChunkedTableBuilder many;
    for (std::uint64_t i = 0; i < 5000; ++i) many.add({name_from_ascii("HAL"), static_cast<std::int32_t>(i), i, 40}, i);
    const TableSnapshot rows = many.publish();
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // All forty seeds share one snapshot, so what grows with each seed is the pages made from
        // it, not the rows.
        fixture.seeds[seed] = rows;
        // Each offset makes a different large page of the same seed, up to 320 in all. The bound
        // is checked after each one, so going over it for a moment fails too.
        for (int offset = 0; offset < 8; ++offset) {
            const SiteAnswer page = fixture.ask("/seed/" + std::to_string(seed) + "?limit=5000&offset=" +
                                                std::to_string(offset));
            ASSERT_EQ(page.response->status, 200);
            EXPECT_LE(fixture.site->kept_seed_bytes(), HttpSite::kMaxSeedBytes);
        }
    }
    EXPECT_GE(fixture.site->kept_seeds(), 1u);
    // Fewer than the forty seeds just asked for, so some were dropped to stay within the bytes,
    // while the check before it rules out dropping everything.
    EXPECT_LT(fixture.site->kept_seeds(), 40u);
    // The seed asked for last is kept: asking again gives the same response.
    const std::string last = "/seed/40?limit=5000&offset=7";
    EXPECT_EQ(fixture.ask(last).response, fixture.ask(last).response);
}

}  // namespace http_site_test
}  // namespace tolvane::leaderboard
