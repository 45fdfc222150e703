// The server's HTTP side, each case against a server of its own in a child
// process on loopback: the pages and their JSON against the TCP table, the
// downloads against what was submitted, validators and compression, the
// seed and daily pages against the TCP seed tables, the operator's removal
// across a restart, and the limits under a flood.
#include <sys/resource.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "leaderboard/client.hpp"
#include "leaderboard/csv_format.hpp"
#include "leaderboard/daily_table.hpp"
#include "leaderboard/entry.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/protocol.hpp"
#include "leaderboard/table_store.hpp"
#include "support/run_fixtures.hpp"
#include "support/seed_runs.hpp"
#include "support/server_process.hpp"
#include "support/test_directory.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {
namespace http_server_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;
using nlohmann::json;

// Both helpers copy by iterator and not by C string, so zero bytes in a run record survive the
// trip and downloads can be compared with submissions as strings.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Port 0 lets the system pick a free port for each listener, so tests can run side by side; the
// real numbers come from the server process's port() and http_port(). The config names the
// directory and not its content, so a second server given the same directory takes up what the
// first one left there.
ServerConfig web_config(const TestDirectory& directory, std::string admin_token = {}) {
    ServerConfig config;
    config.bind_address = "127.0.0.1";
    config.port = 0;
    config.http_port = 0;
    config.data_directory = directory.path();
    config.admin_token = std::move(admin_token);
    return config;
}

// A CSV file of `count` rows with ties in treasure and deaths among them.
void write_table(const TestDirectory& directory, int count) {
    std::string text;
    // Row 0 is AA0 with treasure 0, no rounds and size 40; row 1 is BA1 with treasure 13, 137
    // rounds and size 41. The two letters alone keep names distinct for the first 676 rows.
    for (int i = 0; i < count; ++i) {
        const char name[4] = {char('A' + i % 26), char('A' + i / 26 % 26), char('0' + i % 10), 0};
        // Every seventh row, from row 0 on, has no rounds, which is how a death is stored.
        const std::optional<std::uint64_t> rounds =
            i % 7 == 0 ? std::nullopt : std::optional<std::uint64_t>(100 + (i * 37) % 900);
        // Treasure repeats every 50 rows, so rows 0 and 50 tie at 0, while the size 40 + i differs
        // in each row and tells tied rows apart.
        text += csv_line({name_from_ascii(name), (i * 13) % 50, rounds, std::uint64_t(40 + i)});
    }
    // The server reads this file when it starts, so the tests write it before they start their
    // server process.
    directory.write(kTableFileName, text);
}

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    // An absent header gives an empty string, so a test can compare the result directly without
    // checking for presence first.
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

// One response from the front of `raw`, which it takes off; `head_only` for
// the answer to HEAD, whose Content-Length describes a body not sent.
std::optional<Reply> take_reply(std::string& raw, bool head_only = false) {
    // Nothing is taken off until a whole response is there. On an incomplete one the caller keeps
    // raw as it was, appends what arrives next and calls again.
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos || raw.rfind("HTTP/1.1 ", 0) != 0) return std::nullopt;
    Reply reply;
    // The status code is the three characters after the nine of the "HTTP/1.1 " checked above.
    reply.status = std::stoi(raw.substr(9, 3));
    std::size_t line = raw.find("\r\n") + 2;
    // The line break that ends the last header is the one at end, so line then becomes end + 2 and
    // the loop stops. A response without headers starts there and skips the loop.
    while (line < end) {
        const std::size_t next = raw.find("\r\n", line);
        const std::string field = raw.substr(line, next - line);
        const std::size_t colon = field.find(':');
        std::string name = field.substr(0, colon);
        // Header names are case-insensitive in HTTP, so they are stored in lower case and looked
        // up that way. The cast to unsigned char is needed because tolower is undefined for
        // negative values.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        reply.headers[name] = field.substr(field.find_first_not_of(' ', colon + 1));
        line = next + 2;
    }
    // Without a Content-Length the body is whatever follows the head, which is right only when the
    // sender has closed the connection. The 4 is the blank line's "\r\n\r\n".
    std::size_t length = raw.size() - end - 4;
    if (reply.headers.count("content-length")) length = std::stoul(reply.headers["content-length"]);
    // A 304 has no body either, even when its head names the length of the full page. Waiting for
    // those bytes would make a complete response look cut short.
    if (head_only || reply.status == 304) length = 0;
    if (raw.size() < end + 4 + length) return std::nullopt;
    reply.body = raw.substr(end + 4, length);
    // Exactly one response is removed, so a pipelined second one now stands at the front for the
    // next call.
    raw.erase(0, end + 4 + length);
    return reply;
}

// Builds the text of a request for any method. Extra headers must each end in "\r\n", since the
// blank line that closes the head is added straight after them. Connection: close is what makes
// the server hang up after its answer.
std::string get(std::string_view target, std::string_view headers = {}, std::string_view method = "GET") {
    return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           std::string(headers) + "\r\n";
}

// Sends the request(s) and reads until the server closes.
Result<std::string> http_exchange(std::uint16_t port, const std::string& request) {
    auto socket = open_to(port, std::chrono::seconds(10));
    if (!socket) return Error{socket.error()};
    if (auto sent = socket->send_all(request); !sent) return Error{sent.error()};
    auto raw = socket->receive_to_end(4096);
    if (!raw) return Error{raw.error()};
    return text_of(raw.value());
}

// Opens a new connection for each call. A failure is recorded here with EXPECT, as ASSERT cannot
// be used in a function that returns a value, and the caller gets a Reply with status 0, which no
// status check in the tests accepts.
Reply fetch(std::uint16_t port, std::string_view target, std::string_view headers = {},
            std::string_view method = "GET") {
    auto raw = http_exchange(port, get(target, headers, method));
    EXPECT_TRUE(raw) << raw.error();
    if (!raw) return {};
    // The answer to HEAD has to be announced to take_reply, or it would wait for the body that
    // Content-Length describes and find none.
    auto reply = take_reply(raw.value(), method == "HEAD");
    EXPECT_TRUE(reply) << raw.value().substr(0, 200);
    return reply.value_or(Reply{});
}

// The reference the HTTP pages are held against: the same server's rows as its TCP port sends
// them. A failure is recorded and gives an empty table, so a test that expects no rows still fails
// on a broken exchange.
std::vector<LeaderboardEntry> tcp_table(std::uint16_t port) {
    auto answered = round_trip(port, bytes_of("GIVE ME LEADERBOARDS"), std::chrono::seconds(10));
    EXPECT_TRUE(answered) << answered.error();
    if (!answered) return {};
    auto entries = decode_table(answered.value());
    EXPECT_TRUE(entries) << entries.error();
    return entries ? entries.value() : std::vector<LeaderboardEntry>{};
}

// Turns a JSON row back into the entry type the TCP side decodes to, so both can be compared with
// ==. The row's rank and id are left behind, and a null rounds leaves the field unset, as for a
// death.
LeaderboardEntry entry_of(const json& row) {
    LeaderboardEntry entry;
    entry.name = *name_from_utf8(row["name"].get<std::string>());
    entry.treasure = row["treasure"].get<std::int32_t>();
    if (!row["rounds"].is_null()) entry.rounds = row["rounds"].get<std::uint64_t>();
    entry.size = row["size"].get<std::uint64_t>();
    return entry;
}

std::vector<LeaderboardEntry> json_rows(const Reply& reply) {
    std::vector<LeaderboardEntry> out;
    // The parsed page needs a name of its own: a loop directly over parse(...)["rows"] would walk
    // through a temporary that is already destroyed. The rows keep the page's order, which the
    // sort tests depend on.
    const json page = json::parse(reply.body);
    for (const json& row : page["rows"]) out.push_back(entry_of(row));
    return out;
}

std::string gunzip(const std::string& packed) {
    z_stream stream{};
    // 15 is zlib's largest window and the added 16 makes it expect a gzip header and trailer, so a
    // body in the bare zlib format fails here.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // The whole output must fit at once, because inflate is called a single time with Z_FINISH. A
    // packed body of 60 bytes gets 60 * 20 + 1024 = 2224 bytes of room; a body that shrinks much
    // further needs a larger factor.
    std::string out(packed.size() * 20 + 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END also means that the checksum and length in the gzip trailer matched the
    // unpacked data.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // avail_out now holds the unused room, so the difference is the real length and the padding of
    // zeros is cut off.
    const std::size_t written = out.size() - stream.avail_out;
    inflateEnd(&stream);
    return out.substr(0, written);
}

// The record follows the "<" as raw bytes, with no length before it.
Bytes submission(std::string_view name, const Bytes& run) {
    Bytes out = bytes_of("BEGIN THE MINING LOG>" + std::string(name) + "<");
    out.insert(out.end(), run.begin(), run.end());
    return out;
}

TEST(HttpServer, JsonPagesMatchTheTcpTableInEverySort) {
    TestDirectory directory;
    write_table(directory, 250);
    ServerProcess server(web_config(directory));
    ASSERT_NE(server.http_port(), 0);
    // The TCP table is read once and serves as the reference for every sort below.
    const std::vector<LeaderboardEntry> stored = tcp_table(server.port());
    ASSERT_EQ(stored.size(), 250u);

    // The limit lies well above the 250 rows, so the whole table comes in one reply instead of
    // pages of 100.
    const Reply all = fetch(server.http_port(), "/api/v1/table?sort=stored&limit=10000");
    ASSERT_EQ(all.status, 200);
    EXPECT_EQ(all.header("content-type"), "application/json");
    EXPECT_EQ(json_rows(all), stored);

    struct SortCase {
        const char* name;
        void (*sort)(std::vector<LeaderboardEntry>&);
    };
    for (const SortCase& c : {SortCase{"treasure", sort_by_treasure}, SortCase{"time", sort_by_finish_time},
                              SortCase{"name", sort_by_name}}) {
        SCOPED_TRACE(c.name);
        // Each sort starts again from the stored order and the full lists are compared, so rows
        // with equal treasure must fall in the same order on the server as here.
        std::vector<LeaderboardEntry> expected = stored;
        c.sort(expected);
        // Two pages of 100 and the rest, joined, are the whole sorted table.
        std::vector<LeaderboardEntry> paged;
        // Offsets 0, 100 and 200 give pages of 100, 100 and 50 rows. A row lost or repeated at a
        // page boundary would show in the joined list.
        for (int offset = 0; offset < 250; offset += 100) {
            const Reply page =
                fetch(server.http_port(), "/api/v1/table?sort=" + std::string(c.name) + "&offset=" + std::to_string(offset));
            ASSERT_EQ(page.status, 200);
            const json body = json::parse(page.body);
            EXPECT_EQ(body["total"], 250);
            // Ranks count through the whole table and not within the page: the first rows of the
            // three pages are ranked 1, 101 and 201.
            EXPECT_EQ(body["rows"][0]["rank"], offset + 1);
            for (const LeaderboardEntry& entry : json_rows(page)) paged.push_back(entry);
        }
        EXPECT_EQ(paged, expected);
    }
    // The default order is by treasure, 100 rows a page.
    const Reply first = fetch(server.http_port(), "/api/v1/table");
    EXPECT_EQ(json::parse(first.body)["sort"], "treasure");
    EXPECT_EQ(json::parse(first.body)["rows"].size(), 100u);
    // An unknown sort is an error and does not fall back to the default order.
    EXPECT_EQ(fetch(server.http_port(), "/api/v1/table?sort=fastest").status, 400);
}

std::vector<LeaderboardEntry> tcp_seed_table(std::uint16_t port, std::uint64_t seed) {
    Bytes request = bytes_of(kSeedTableMarker);
    // The seed goes out with its lowest byte first, whatever the byte order of the machine. 4242
    // is 0x1092, so it starts 0x92, 0x10 and continues with zeros.
    for (std::size_t i = 0; i < kSeedBytes; ++i) request.push_back(static_cast<std::uint8_t>(seed >> (8 * i)));
    auto answered = round_trip(port, request, std::chrono::seconds(10));
    EXPECT_TRUE(answered) << answered.error();
    if (!answered) return {};
    auto entries = decode_table(answered.value());
    EXPECT_TRUE(entries) << entries.error();
    return entries ? entries.value() : std::vector<LeaderboardEntry>{};
}

// Runs of a day's seed (2026-12-15) and of another seed, each played in its
// own style after the first action, so that none repeats another.
struct SeedPlay {
    std::uint64_t seed;
    std::vector<testing::PlayedRun> runs;
};
// The runs are played on the first call and kept, so the test can come back for the same records
// when it sends them and when it counts them.
const std::vector<SeedPlay>& seed_plays() {
    static const std::vector<SeedPlay> made = [] {
        std::vector<SeedPlay> out;
        // The first seed gets four runs and the second two. The test below needs at least two for
        // each, as it asks for the second row of every sort, and six in total, one for each of its
        // names.
        const std::pair<std::uint64_t, std::vector<std::uint32_t>> wanted[] = {{20261215, {0, 1, 2, 3}}, {4242, {0, 5}}};
        for (const auto& [seed, styles] : wanted) {
            SeedPlay play{seed, {}};
            for (const std::uint32_t style : styles) play.runs.push_back(testing::play_styled(seed, style, 0));
            out.push_back(std::move(play));
        }
        return out;
    }();
    return made;
}

TEST(HttpServer, SeedAndDailyPagesListTheRowsOfTheTcpSeedTableInEverySort) {
    // Checked before the server starts, so a run that did not reach its end shows up here and not
    // as a puzzling refusal.
    for (const SeedPlay& play : seed_plays())
        for (const testing::PlayedRun& run : play.runs) ASSERT_TRUE(testing::run_ended(run.dungeon)) << play.seed;
    TestDirectory directory;
    write_table(directory, 5);  // rows from before records were kept: on no seed's table
    ServerProcess server(web_config(directory));
    ASSERT_NE(server.http_port(), 0);
    // The seeds' runs sent in turns, each under a name of its own.
    const char* names[] = {"ANN", "BOB", "CAT", "DAN", "EVE", "FAY"};
    // The turns go ANN and BOB, CAT and DAN, then EVE and FAY: the first seed gets ANN, CAT, EVE
    // and FAY, the other BOB and DAN. The seeds are thus mixed in the stored table, and a seed's
    // page has to pick out its rows instead of cutting a stretch.
    int sent = 0;
    for (std::size_t i = 0; i < 4; ++i)
        for (const SeedPlay& play : seed_plays()) {
            // The shorter seed drops out after its second run; no name is used up for the turns it
            // misses.
            if (i >= play.runs.size()) continue;
            const auto reply = round_trip(server.port(), submission(names[sent++], play.runs[i].bytes));
            ASSERT_TRUE(reply) << reply.error();
            ASSERT_EQ(text_of(reply.value()), "OK.") << "seed " << play.seed << ", run " << i;
        }

    struct SortCase {
        const char* name;
        void (*sort)(std::vector<LeaderboardEntry>&);
    };
    const SortCase sorts[] = {{"treasure", sort_by_treasure}, {"time", sort_by_finish_time}, {"name", sort_by_name}};
    for (const SeedPlay& play : seed_plays()) {
        SCOPED_TRACE(play.seed);
        const std::vector<LeaderboardEntry> stored = tcp_seed_table(server.port(), play.seed);
        // An assertion that stops the test, since expected[1] below would read past the end of a
        // table of one row.
        ASSERT_EQ(stored.size(), play.runs.size());
        const std::string seed = std::to_string(play.seed);
        const Reply in_order = fetch(server.http_port(), "/api/v1/seed/" + seed + "?sort=stored");
        ASSERT_EQ(in_order.status, 200);
        EXPECT_EQ(json::parse(in_order.body)["seed"], play.seed);
        // Compared before any sorting: the seed's rows keep the order in which they stand in the
        // table.
        EXPECT_EQ(json_rows(in_order), stored);
        for (const SortCase& c : sorts) {
            SCOPED_TRACE(c.name);
            std::vector<LeaderboardEntry> expected = stored;
            c.sort(expected);
            EXPECT_EQ(json_rows(fetch(server.http_port(), "/api/v1/seed/" + seed + "?sort=" + c.name)), expected);
            // A page of one row: the second in that order, ranked within the seed.
            const Reply second = fetch(server.http_port(), "/api/v1/seed/" + seed + "?sort=" + c.name + "&offset=1&limit=1");
            EXPECT_EQ(json_rows(second), std::vector<LeaderboardEntry>{expected[1]});
            // The rank is 2 although the row is the first on its page, and the total still counts
            // the seed's rows and not the one row sent.
            EXPECT_EQ(json::parse(second.body)["rows"][0]["rank"], 2);
            EXPECT_EQ(json::parse(second.body)["total"], stored.size());
        }
        const Reply page = fetch(server.http_port(), "/seed/" + seed);
        ASSERT_EQ(page.status, 200);
        EXPECT_NE(page.body.find("<h1>Seed " + seed + "</h1>"), std::string::npos);
        // Rows are counted by the text that opens them, which has to match the page's markup
        // exactly. Each search starts one character after the last find, or it would find the same
        // row again.
        std::size_t rows = 0;
        for (std::size_t at = page.body.find("<tr><td>"); at != std::string::npos; at = page.body.find("<tr><td>", at + 1))
            ++rows;
        EXPECT_EQ(rows, stored.size());
    }

    // The day's table is the table of its seed.
    std::vector<LeaderboardEntry> day = tcp_seed_table(server.port(), 20261215);
    // The request below names no sort and so gets the default order, by treasure.
    sort_by_treasure(day);
    const Reply daily = fetch(server.http_port(), "/api/v1/daily/20261215");
    ASSERT_EQ(daily.status, 200);
    EXPECT_EQ(json::parse(daily.body)["seed"], 20261215);
    EXPECT_EQ(json::parse(daily.body)["date"], "2026-12-15");
    EXPECT_EQ(json_rows(daily), day);
    const Reply daily_page = fetch(server.http_port(), "/daily/20261215?sort=name");
    EXPECT_NE(daily_page.body.find("<h1>Daily table of 2026-12-15 (seed 20261215)</h1>"), std::string::npos);
    // The sort links have to stay on the day's own path and not lead back to the whole table.
    EXPECT_NE(daily_page.body.find("href=\"/daily/20261215?sort=time\""), std::string::npos);
    // December has no 32nd, so a number that is no calendar date is not found, instead of being
    // shown as an empty day.
    EXPECT_EQ(fetch(server.http_port(), "/daily/20261232").status, 404);

    // Today's table, whatever the day (the request may cross midnight).
    const std::uint64_t before = seed_of_day(utc_day_now());
    const Reply today = fetch(server.http_port(), "/api/v1/daily");
    const std::uint64_t after = seed_of_day(utc_day_now());
    ASSERT_EQ(today.status, 200);
    const std::uint64_t today_seed = json::parse(today.body)["seed"].get<std::uint64_t>();
    EXPECT_TRUE(today_seed == before || today_seed == after) << today_seed;
    // Compared with the TCP table of the seed the server named and not with an empty list, since
    // the test may be run on the very day whose seed was played above.
    std::vector<LeaderboardEntry> todays_rows = tcp_seed_table(server.port(), today_seed);
    sort_by_treasure(todays_rows);
    EXPECT_EQ(json_rows(today), todays_rows);
    // The whole table holds every row, and its page links today's table.
    EXPECT_EQ(json::parse(fetch(server.http_port(), "/api/v1/table").body)["total"], 5 + 6);
    EXPECT_NE(fetch(server.http_port(), "/").body.find("<a href=\"/daily\">"), std::string::npos);
}

TEST(HttpServer, ADownloadIsTheSubmittedRecordByteForByte) {
    TestDirectory directory;
    write_table(directory, 3);
    ServerProcess server(web_config(directory));
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    auto accepted = round_trip(server.port(), submission("ZZZ", run->bytes), std::chrono::seconds(10));
    ASSERT_TRUE(accepted) << accepted.error();
    ASSERT_EQ(text_of(accepted.value()), "OK.");

    const json table = json::parse(fetch(server.http_port(), "/api/v1/table?sort=stored").body);
    ASSERT_EQ(table["rows"].size(), 4u);
    // The three CSV rows come first in stored order, so the submitted run is row 3. Its id comes
    // from the table, as the "OK." reply does not carry it.
    const std::uint64_t id = table["rows"][3]["id"];
    const std::string record_path = "/runs/" + std::to_string(id) + ".run";
    const Reply record = fetch(server.http_port(), record_path);
    ASSERT_EQ(record.status, 200);
    EXPECT_EQ(record.body, text_of(run->bytes));
    EXPECT_EQ(record.header("content-type"), "application/octet-stream");
    EXPECT_NE(record.header("content-disposition").find("attachment; filename="), std::string::npos);
    EXPECT_NE(record.header("cache-control").find("immutable"), std::string::npos);
    const std::string etag = record.header("etag");
    // A weak validator would start with W/ and promise equivalent content only; the quote in front
    // promises the same bytes.
    ASSERT_EQ(etag.front(), '"');  // a strong validator
    // Again, from memory this time, and revalidated.
    EXPECT_EQ(fetch(server.http_port(), record_path).body, text_of(run->bytes));
    EXPECT_EQ(fetch(server.http_port(), record_path, "If-None-Match: " + etag + "\r\n").status, 304);
    const Reply head = fetch(server.http_port(), record_path, {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    // HEAD must announce the length that GET would send, even though no body follows.
    EXPECT_EQ(head.header("content-length"), std::to_string(run->bytes.size()));

    const Reply facts = fetch(server.http_port(), "/api/v1/runs/" + std::to_string(id));
    ASSERT_EQ(facts.status, 200);
    const json meta = json::parse(facts.body);
    // The expected facts come from decoding the submitted bytes here, so the server's metadata is
    // checked against the record itself.
    auto save = world::decode_save(run->bytes);
    ASSERT_TRUE(save);
    EXPECT_EQ(meta["name"], "ZZZ");
    EXPECT_EQ(meta["seed"].get<std::uint64_t>(), save->seed);
    EXPECT_EQ(meta["actions"].get<std::uint64_t>(), save->actions.size());
    EXPECT_EQ(meta["size"].get<std::uint64_t>(), run->bytes.size());
    EXPECT_EQ(meta["treasure"], run->dungeon.player_treasure());
    EXPECT_TRUE(meta["rounds"].is_null());  // the player died

    // Rows loaded from an old CSV line have no record; unknown ids are not found.
    const std::uint64_t old_id = table["rows"][0]["id"];
    EXPECT_EQ(fetch(server.http_port(), "/runs/" + std::to_string(old_id) + ".run").status, 404);
    EXPECT_EQ(fetch(server.http_port(), "/runs/999999.run").status, 404);
    // An id that is not a number is answered like an unknown one, with 404 and not 400.
    EXPECT_EQ(fetch(server.http_port(), "/api/v1/runs/x").status, 404);
}

// "2026-12-15T23:59:01Z" as a time; nothing when the text is not of that form.
std::optional<std::chrono::sys_seconds> parse_utc(const std::string& text) {
    std::smatch parts;
    // The pattern has to match the whole text and lets through digits alone where numbers are
    // read, so stoi below has nothing to reject.
    if (!std::regex_match(text, parts, std::regex(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z$)")))
        return std::nullopt;
    // Group 0 is the whole match, so the year is group 1 and the seconds are group 6.
    const auto number = [&](int i) { return std::stoi(parts[i].str()); };
    const std::chrono::year_month_day day{std::chrono::year{number(1)}, std::chrono::month{unsigned(number(2))},
                                          std::chrono::day{unsigned(number(3))}};
    // Turns away dates that fit the pattern but not the calendar, such as 2026-02-30.
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_days{day} + std::chrono::hours{number(4)} + std::chrono::minutes{number(5)} +
           std::chrono::seconds{number(6)};
}

TEST(HttpServer, ARunsMetadataSaysWhenItWasAcceptedAlsoAfterARestart) {
    TestDirectory directory;
    write_table(directory, 2);
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    // Cut down to whole seconds because the server's time has no fraction. A run sent at 10.7 s
    // and recorded as 10 would otherwise seem accepted before it was sent.
    const auto now_seconds = [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
    // Declared outside the block so that they outlive the first server. The block's end takes that
    // server down before the second one opens the same directory.
    std::string path, accepted;
    {
        ServerProcess server(web_config(directory));
        const auto before = now_seconds();
        auto reply = round_trip(server.port(), submission("ACC", run->bytes), std::chrono::seconds(10));
        const auto after = now_seconds();
        ASSERT_TRUE(reply) << reply.error();
        ASSERT_EQ(text_of(reply.value()), "OK.");
        const json table = json::parse(fetch(server.http_port(), "/api/v1/table?sort=stored").body);
        ASSERT_EQ(table["rows"].size(), 3u);
        path = "/api/v1/runs/" + std::to_string(table["rows"][2]["id"].get<std::uint64_t>());
        const Reply facts = fetch(server.http_port(), path);
        ASSERT_EQ(facts.status, 200);
        ASSERT_TRUE(json::parse(facts.body)["accepted"].is_string()) << facts.body;
        accepted = json::parse(facts.body)["accepted"].get<std::string>();
        const auto time = parse_utc(accepted);
        ASSERT_TRUE(time) << accepted;
        EXPECT_LE(before, *time);
        EXPECT_LE(*time, after);
    }
    // The path still holds the id given by the first server, so this also requires that ids stay
    // the same across a restart.
    ServerProcess restarted(web_config(directory));
    const Reply facts = fetch(restarted.http_port(), path);
    ASSERT_EQ(facts.status, 200);
    // Compared as text: the time has to be the stored one, not the time at which the table was
    // loaded again.
    EXPECT_EQ(json::parse(facts.body)["accepted"], accepted);
}

TEST(HttpServer, TheTableETagChangesWithEachAcceptedRunAndPagesAreCompressedOnRequest) {
    TestDirectory directory;
    write_table(directory, 300);
    ServerProcess server(web_config(directory));
    const Reply page = fetch(server.http_port(), "/");
    ASSERT_EQ(page.status, 200);
    const std::string etag = page.header("etag");
    ASSERT_FALSE(etag.empty());
    EXPECT_EQ(fetch(server.http_port(), "/", "If-None-Match: " + etag + "\r\n").status, 304);
    // The validator taken from the HTML page also holds for the JSON table, so it stands for the
    // state of the table and not for the bytes of one page.
    EXPECT_EQ(fetch(server.http_port(), "/api/v1/table", "If-None-Match: " + etag + "\r\n").status, 304);

    const Reply packed = fetch(server.http_port(), "/", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(packed.header("content-encoding"), "gzip");
    // Shows that the body really was packed; the unpacked text must then equal the page sent
    // without compression.
    EXPECT_LT(packed.body.size(), page.body.size());
    EXPECT_EQ(gunzip(packed.body), page.body);
    // gzip has to be recognised as one entry in a list of encodings too.
    const Reply packed_json = fetch(server.http_port(), "/api/v1/table", "Accept-Encoding: gzip, br\r\n");
    EXPECT_EQ(packed_json.header("content-encoding"), "gzip");
    EXPECT_EQ(gunzip(packed_json.body), fetch(server.http_port(), "/api/v1/table").body);

    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    auto accepted = round_trip(server.port(), submission("NEW", run->bytes), std::chrono::seconds(10));
    ASSERT_TRUE(accepted);
    ASSERT_EQ(text_of(accepted.value()), "OK.");
    // The validator from before the submission must no longer match, so the same conditional
    // request that gave 304 now brings the full page.
    const Reply after = fetch(server.http_port(), "/", "If-None-Match: " + etag + "\r\n");
    EXPECT_EQ(after.status, 200);
    EXPECT_NE(after.header("etag"), etag);
    EXPECT_EQ(json::parse(fetch(server.http_port(), "/api/v1/table").body)["total"], 301);
}

TEST(HttpServer, HealthAndMetricsAnswer) {
    TestDirectory directory;
    write_table(directory, 12);
    ServerProcess server(web_config(directory));
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    ASSERT_EQ(text_of(round_trip(server.port(), submission("ABC", run->bytes), std::chrono::seconds(10)).value()),
              "OK.");
    // Lower-case names are refused. This adds one refused submission to the counters below without
    // a row, a replay or a commit, which is why those stay at one.
    ASSERT_EQ(text_of(round_trip(server.port(), bytes_of("BEGIN THE MINING LOG>abc<")).value()), "Invalid name.");

    const Reply health = fetch(server.http_port(), "/healthz");
    EXPECT_EQ(health.status, 200);
    // The 12 rows written before the start and the one accepted run.
    EXPECT_EQ(json::parse(health.body)["rows"], 13);
    const Reply metrics = fetch(server.http_port(), "/metrics");
    ASSERT_EQ(metrics.status, 200);
    EXPECT_NE(metrics.header("content-type").find("text/plain"), std::string::npos);
    // Each expected line ends with its line break, so a value of 1 does not match 10 or 13. The
    // one open HTTP connection is the one that asks for the metrics.
    for (const char* line : {"tolvane_submissions_total{reply=\"ok\"} 1\n",
                             "tolvane_submissions_total{reply=\"invalid_name\"} 1\n", "tolvane_rows 13\n",
                             "tolvane_replay_seconds_count 1\n", "tolvane_commit_batch_runs_count 1\n",
                             "tolvane_open_connections{kind=\"http\"} 1\n", "# TYPE tolvane_commit_sync_seconds histogram\n"})
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line;
}

TEST(HttpServer, HealthIsUnavailableOnceTheStoreCannotBeWritten) {
    TestDirectory directory;
    // Files of 64 bytes at most: the records file's header fits, a run's frame does not.
    ServerProcess server(web_config(directory), 0, 64);
    // The server starts out healthy under the limit; its health changes once a write has failed.
    EXPECT_EQ(fetch(server.http_port(), "/healthz").status, 200);
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    auto refused = round_trip(server.port(), submission("BIG", run->bytes), std::chrono::seconds(10));
    ASSERT_TRUE(refused);
    EXPECT_EQ(text_of(refused.value()), "Server error.");
    const Reply health = fetch(server.http_port(), "/healthz");
    EXPECT_EQ(health.status, 503);
    // The refused run must not show in the table either, since it was never stored.
    EXPECT_EQ(json::parse(health.body)["rows"], 0);
}

TEST(HttpServer, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
    TestDirectory directory;
    write_table(directory, 5);
    ServerProcess server(web_config(directory));
    auto socket = open_to(server.http_port());
    ASSERT_TRUE(socket);
    // Both requests go out in one write, and neither asks to close, so the connection stays open
    // by HTTP/1.1's default. The second is a HEAD so that a body sent by mistake would be noticed.
    const std::string two = "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\nHEAD /api/v1/table HTTP/1.1\r\nHost: a\r\n\r\n";
    ASSERT_TRUE(socket->send_all(two));
    std::string raw;
    std::optional<Reply> first, second;
    std::uint8_t chunk[4096];
    // A read may end anywhere, in the middle of a head or with both responses at once. The second
    // is not tried until the first has been taken off, which also proves the order.
    while (!second) {
        auto n = socket->receive(chunk);
        ASSERT_TRUE(n) << n.error();
        ASSERT_GT(n.value(), 0u) << "closed early";
        raw.append(reinterpret_cast<char*>(chunk), n.value());
        if (!first) first = take_reply(raw);
        if (first) second = take_reply(raw, true);
    }
    EXPECT_EQ(first->status, 200);
    EXPECT_NE(first->body.find("\"rows\":5"), std::string::npos);
    EXPECT_EQ(second->status, 200);
    EXPECT_EQ(second->body, "");
    // Bytes left over here would be a body sent after the HEAD response. If they came later, they
    // would stand in front of the third response, and take_reply would refuse that.
    EXPECT_TRUE(raw.empty());
    // The connection stays for a third, which asks to close.
    ASSERT_TRUE(socket->send_all(get("/nowhere")));
    auto rest = socket->receive_to_end(1024);
    ASSERT_TRUE(rest);
    std::string tail = text_of(rest.value());
    auto third = take_reply(tail);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 404);
    EXPECT_EQ(third->header("connection"), "close");
}

TEST(HttpServer, AnOversizedHeadIsRefusedWithoutReadingItAll) {
    TestDirectory directory;
    ServerProcess server(web_config(directory));
    auto socket = open_to(server.http_port());
    ASSERT_TRUE(socket);
    // Nine kilobytes of a head that never ends: the server answers without waiting for more.
    ASSERT_TRUE(socket->send_all("GET / HTTP/1.1\r\nX-Filler: " + std::string(9000, 'a')));
    std::string raw;
    std::uint8_t chunk[1024];
    // Reads just to the end of the response's head and does not wait for the server to close.
    while (raw.find("\r\n\r\n") == std::string::npos) {
        auto n = socket->receive(chunk);
        ASSERT_TRUE(n) << n.error();
        ASSERT_GT(n.value(), 0u);
        raw.append(reinterpret_cast<char*>(chunk), n.value());
    }
    EXPECT_EQ(raw.rfind("HTTP/1.1 431 ", 0), 0u) << raw;
    // The request announces 100000 bytes and sends none of them, so the refusal has to come from
    // the head alone.
    EXPECT_EQ(fetch(server.http_port(), "/api/v1/runs/1", "Content-Length: 100000\r\n", "POST").status, 413);
    EXPECT_EQ(fetch(server.http_port(), "/", {}, "POST").status, 405);
}

TEST(HttpServer, TheOperatorRemovesExactlyOneRowForGoodAndOnlyWithTheToken) {
    TestDirectory directory;
    write_table(directory, 20);
    std::uint64_t removed_id = 0;
    std::vector<LeaderboardEntry> expected;
    {
        ServerProcess server(web_config(directory, "s3cret-token"));
        const json before = json::parse(fetch(server.http_port(), "/api/v1/table?sort=stored").body);
        // The JSON rows in stored order and the TCP table line up by position, so index 7 names
        // the same row in both, here and in the erase below.
        removed_id = before["rows"][7]["id"];
        expected = tcp_table(server.port());
        expected.erase(expected.begin() + 7);
        const std::string target = "/api/v1/runs/" + std::to_string(removed_id);
        // Without the token, with a wrong one, or for a run that does not exist:
        // the same refusal, and nothing removed.
        for (const std::string& headers : {std::string(), std::string("Authorization: Bearer wrong\r\n"),
                                          std::string("Authorization: Bearer s3cret-tokenX\r\n"),
                                          std::string("Authorization: Basic s3cret-token\r\n")}) {
            // An existing run and a missing one get the same status and body, so a caller without
            // the right token cannot learn which ids exist.
            for (const std::string& path : {target, std::string("/api/v1/runs/99999")}) {
                const Reply refused = fetch(server.http_port(), path, headers, "DELETE");
                EXPECT_EQ(refused.status, 401) << headers;
                EXPECT_EQ(refused.body, "Unauthorized.\n");
            }
        }
        EXPECT_EQ(tcp_table(server.port()).size(), 20u);
        const Reply done = fetch(server.http_port(), target, "Authorization: Bearer s3cret-token\r\n", "DELETE");
        EXPECT_EQ(done.status, 200);
        // Repeating the removal with the right token finds nothing, whereas without the token the
        // same request would give 401.
        EXPECT_EQ(fetch(server.http_port(), target, "Authorization: Bearer s3cret-token\r\n", "DELETE").status, 404);
        EXPECT_EQ(tcp_table(server.port()), expected);
        EXPECT_EQ(json_rows(fetch(server.http_port(), "/api/v1/table?sort=stored")), expected);
        EXPECT_EQ(fetch(server.http_port(), target).status, 404);
    }
    // The second server reads the same directory, so the row stays away only if the removal was
    // written to disk. It is started without a token for the check that follows.
    ServerProcess restarted(web_config(directory));
    EXPECT_EQ(tcp_table(restarted.port()), expected);
    // Without a token there is no removal at all.
    EXPECT_EQ(fetch(restarted.http_port(), "/api/v1/runs/" + std::to_string(removed_id + 1),
                    "Authorization: Bearer s3cret-token\r\n", "DELETE")
                  .status,
              405);
    // The refused request must not have removed a second row.
    EXPECT_EQ(tcp_table(restarted.port()).size(), 19u);
}

TEST(HttpServer, StaticFilesAndTheWatchPage) {
    TestDirectory directory;
    write_table(directory, 2);
    // The config takes a pointer and a size and not a copy made here, so the strings are static to
    // outlive it. The 2000 spaces give compression something to gain.
    static const std::string page = "<!DOCTYPE html><title>viewer</title>" + std::string(2000, ' ');
    static const std::string script = "console.log(1);";
    ServerConfig config = web_config(directory);
    config.static_files = {
        {"/watch", "text/html; charset=utf-8", {reinterpret_cast<const std::uint8_t*>(page.data()), page.size()}},
        {"/static/viewer.js", "text/javascript",
         {reinterpret_cast<const std::uint8_t*>(script.data()), script.size()}},
    };
    ServerProcess server(std::move(config));
    // One file answers for the bare path, for a number below it and with a query; the body is the
    // same in all three cases.
    for (const char* target : {"/watch", "/watch/1", "/watch/12?at=40"}) {
        const Reply reply = fetch(server.http_port(), target);
        EXPECT_EQ(reply.status, 200) << target;
        EXPECT_EQ(reply.body, page) << target;
    }
    const Reply packed = fetch(server.http_port(), "/watch/3", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(packed.header("content-encoding"), "gzip");
    EXPECT_EQ(gunzip(packed.body), page);
    const Reply js = fetch(server.http_port(), "/static/viewer.js");
    EXPECT_EQ(js.body, script);
    EXPECT_EQ(js.header("content-type"), "text/javascript");
    EXPECT_EQ(fetch(server.http_port(), "/static/viewer.js", "If-None-Match: " + js.header("etag") + "\r\n").status,
              304);
    // A path below /static/ must be listed exactly; it does not share a file as the paths below
    // /watch do.
    EXPECT_EQ(fetch(server.http_port(), "/static/other.js").status, 404);
    // With a viewer, the table's Watch links open it.
    EXPECT_NE(fetch(server.http_port(), "/").body.find("href=\"/watch/"), std::string::npos);
}

TEST(HttpServer, TricklingHttpConnectionsBeyondTheCapLockNobodyOut) {
    TestDirectory directory;
    write_table(directory, 3);
    ServerProcess server(web_config(directory), 1024);
    ASSERT_NE(server.http_port(), 0);
    std::vector<net::Socket> flood;
    // More connections than the 1024 passed to the server process, each stuck after the first
    // letter of a GET. The vector keeps the sockets open for the whole test.
    for (int i = 0; i < 1100; ++i) {
        auto socket = open_to(server.http_port());
        ASSERT_TRUE(socket) << socket.error();
        ASSERT_TRUE(socket->send_all(std::string_view("G")));
        flood.push_back(std::move(socket).value());
    }
    for (int round = 0; round < 2; ++round) {
        // Another byte keeps the connections from being merely idle. The result is ignored because
        // the server may have closed some of them to make room.
        for (auto& socket : flood) (void)socket.send_all(std::string_view("E"));
        // Both ports must still answer after each trickle, and in the second round again with the
        // flood still in place.
        EXPECT_EQ(tcp_table(server.port()).size(), 3u);
        const Reply page = fetch(server.http_port(), "/api/v1/table");
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(json::parse(page.body)["total"], 3);
    }
}

TEST(HttpServer, AnUploadUnderWayOutlivesIdleConnectionsAtTheCap) {
    TestDirectory directory;
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    ServerConfig config = web_config(directory);
    // Four places against one upload, six idle connections and a table request after each of
    // those, so the server has to give up connections many times while the upload waits.
    config.max_connections = 4;
    ServerProcess server(std::move(config));
    // The oldest connection is an upload half sent; then idle connections on both ports.
    auto upload = open_to(server.port());
    ASSERT_TRUE(upload);
    const Bytes whole = submission("UPL", run->bytes);
    const std::size_t half = whole.size() / 2;
    ASSERT_TRUE(upload->send_all(std::span(whole.data(), half)));
    std::vector<net::Socket> idle;
    for (int i = 0; i < 6; ++i) {
        // Even turns go to the HTTP port and odd ones to the TCP port, three each, so the cap is
        // put under pressure from both sides.
        auto socket = open_to(i % 2 ? server.port() : server.http_port());
        ASSERT_TRUE(socket);
        idle.push_back(std::move(socket).value());
        EXPECT_EQ(tcp_table(server.port()).size(), 0u);  // each request takes a place too
    }
    // The rest is counted from half and not sent as a second half, so a submission of odd length
    // loses no byte.
    ASSERT_TRUE(upload->send_all(std::span(whole.data() + half, whole.size() - half)));
    // Closes the sending direction alone: the server sees the end of the submission, which carries
    // no length of its own, and can still send its reply.
    ASSERT_TRUE(upload->shutdown_write());
    auto reply = upload->receive_to_end(16);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(text_of(reply.value()), "OK.");
}

// The page in a real browser: the rows are there, and its sort and next-page links lead where they say.
std::string dump_dom(const std::string& url) {
    // A new profile for each call, so no cache or session carries over from the page loaded
    // before.
    TestDirectory profile;
    // The address stands in single quotes because it goes through a shell, which would otherwise
    // end the command at the & of "/?sort=name&offset=100". It must not contain a single quote
    // itself.
    const std::string command = "/usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
                                "--disable-background-networking --disable-component-update --disable-sync "
                                "--user-data-dir=" +
                                profile.path().string() + " --dump-dom '" + url + "' 2>/dev/null";
    std::string out;
    // If the browser cannot be started the result is empty, and the caller's search for the table
    // fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[8192];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Column 1 is the rank, 2 the name and 3 the cell after it; 0 would give the whole match. Rows
// whose markup differs are passed over silently, so callers check the count.
std::vector<std::string> cells_of_column(const std::string& dom, int column) {
    std::vector<std::string> out;
    const std::regex row("<tr><td>([^<]*)</td><td class=\"name\">([^<]*)</td><td>([^<]*)</td>");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[column].str());
    return out;
}

// Returns the first match's group 1, so the pattern needs a group around the address. The dumped
// page writes & as &amp; inside attributes, which is undone so that the result can be loaded. No
// match gives an empty string.
std::string link(const std::string& dom, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(dom, match, std::regex(pattern))) return {};
    return std::regex_replace(match[1].str(), std::regex("&amp;"), "&");
}

TEST(HttpServer, ABrowserShowsTheRowsAndFollowsSortAndPageLinks) {
    if (::access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "no browser installed";
    TestDirectory directory;
    write_table(directory, 150);
    ServerProcess server(web_config(directory));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.http_port());
    const std::string first = dump_dom(base + "/");
    ASSERT_NE(first.find("<table>"), std::string::npos) << first.substr(0, 500);
    const auto ranks = cells_of_column(first, 1);
    ASSERT_EQ(ranks.size(), 100u);
    EXPECT_EQ(ranks.front(), "1");
    EXPECT_EQ(ranks.back(), "100");

    const std::string by_name = link(first, "href=\"(/\\?sort=name)\"");
    ASSERT_EQ(by_name, "/?sort=name");
    const std::string named = dump_dom(base + by_name);
    auto names = cells_of_column(named, 2);
    ASSERT_EQ(names.size(), 100u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Row 0 of the written table is AA0, which sorts before all the others; AB6, from row 26,
    // comes after it.
    EXPECT_EQ(names.front(), "AA0");

    const std::string next = link(named, "href=\"([^\"]*)\" rel=\"next\"");
    // The next-page link has to carry the sort along, or the second page would fall back to the
    // order by treasure.
    ASSERT_EQ(next, "/?sort=name&offset=100");
    const std::string second = dump_dom(base + next);
    const auto second_ranks = cells_of_column(second, 1);
    // The 50 rows left of 150, ranked from 101 on.
    ASSERT_EQ(second_ranks.size(), 50u);
    EXPECT_EQ(second_ranks.front(), "101");
    auto second_names = cells_of_column(second, 2);
    // The order continues across the page boundary: the second page may not start with a name
    // before the last one of the first.
    EXPECT_GE(second_names.front(), names.back());
    // The last page has no next link, which link() reports as an empty string.
    EXPECT_EQ(link(second, "href=\"([^\"]*)\" rel=\"next\""), "");
}

}  // namespace http_server_test
}  // namespace tolvane::leaderboard
