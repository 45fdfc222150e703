// The HTTP side's answers without sockets: a table too large to redo on the
// event loop keeps its last version on show until the new one is ready.
#include "leaderboard/http_site.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace tolvane::leaderboard {
namespace {

TableSnapshot table_of(std::uint64_t rows) {
    ChunkedTableBuilder builder;
    for (std::uint64_t i = 0; i < rows; ++i)
        builder.add({name_from_ascii("ABC"), static_cast<std::int32_t>(i % 1000), i, 40 + i % 7}, i);
    return builder.publish();
}

HttpRequest get(std::string target) {
    HttpRequest request;
    request.method = "GET";
    request.target = std::move(target);
    return request;
}

std::uint64_t total_in(const SiteAnswer& answer) {
    EXPECT_EQ(answer.kind, SiteAnswer::Kind::Respond);
    EXPECT_EQ(answer.response->status, 200);
    return nlohmann::json::parse(answer.response->body)["total"].get<std::uint64_t>();
}

TEST(HttpSite, ALargeTableIsRedoneAsideWhileItsLastVersionIsShown) {
    Metrics metrics;
    ServerConfig config;
    const TableSnapshot first = table_of(30'000);
    HttpSite site(config, metrics, first);
    EXPECT_EQ(total_in(site.answer(get("/api/v1/table"), first, true)), 30'000u);
    const std::string first_etag = site.table_etag(first);

    const TableSnapshot second = table_of(30'001);
    // Right after the change the old version may still be shown, with its own ETag; soon the new one is.
    std::uint64_t total = total_in(site.answer(get("/api/v1/table"), second, true));
    EXPECT_TRUE(total == 30'000u || total == 30'001u);
    for (int i = 0; i < 3000 && total != 30'001u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        total = total_in(site.answer(get("/api/v1/table"), second, true));
    }
    EXPECT_EQ(total, 30'001u);
    EXPECT_NE(site.table_etag(second), first_etag);
}

TEST(HttpSite, ASmallTableIsRedoneAtOnceAndEachVersionHasItsETag) {
    Metrics metrics;
    ServerConfig config;
    const TableSnapshot first = table_of(10);
    HttpSite site(config, metrics, first);
    const std::string etag = site.table_etag(first);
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

}  // namespace
}  // namespace tolvane::leaderboard
