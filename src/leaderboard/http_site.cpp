/*
 * Answers the leaderboard's HTTP requests from memory, as ready-made responses. answer() routes a
 * path to a table page, a run, a static file or a status text; when a run's record is not in
 * memory it asks for a fetch instead, and fetched() then builds and keeps the responses. Tables
 * are shown through Version objects, which tie a snapshot to its ETag and rendered pages, so a
 * changed table starts with no old pages. Long tables are built on a separate thread. Only the
 * build_* and stopping_ state is shared with it under build_mutex_; the rest has no lock and
 * belongs to the calling thread.
 */
#include "leaderboard/http_site.hpp"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <map>

#include "leaderboard/daily_table.hpp"
#include "leaderboard/gzip.hpp"
#include "base/diagnostics.hpp"
#include "base/thread_start.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {

namespace {

// Tables up to this many rows get their new version at once, on the event
// loop (a few milliseconds); longer ones on the builder thread (a million
// rows take most of a second).
constexpr std::size_t kSyncRows = 20'000;
// Pages kept per table version before the oldest are let go.
constexpr std::size_t kMaxPagesPerVersion = 1024;
// Pages kept per version of a seed's table.
constexpr std::size_t kMaxPagesPerSeed = 64;
// What a kept seed table costs beyond its pages: per row (the decoded row,
// its id and its place in each order), and per seed (the entries that keep it).
constexpr std::size_t kSeedRowBytes = sizeof(LeaderboardEntry) + sizeof(std::uint64_t) + 4 * sizeof(std::uint32_t);
constexpr std::size_t kSeedOverheadBytes = 512;
// Kept runs (records and metadata) held in memory at most, in bytes.
constexpr std::size_t kMaxKeptRunBytes = 64 * 1024 * 1024;
// Bodies shorter than this are sent as they are: compressing them saves nothing.
constexpr std::size_t kMinGzipBytes = 256;

// A status missing from this list still gives a valid status line, but with the phrase "Unknown",
// so a new status needs its case here.
std::string_view reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Content Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
    }
    return "Unknown";
}

// The 64-bit FNV-1a hash, used for ETags that depend on content alone: the same static file or
// record keeps its tag across restarts. The cast to unsigned char keeps bytes above 127 from being
// sign-extended into the upper bits of the hash.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::optional<std::uint64_t> parse_id(std::string_view text) {
    std::uint64_t value = 0;
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer texts are refused
    // even when they only have leading zeros. A 20-digit text may still overflow, which from_chars
    // reports as an error.
    if (text.empty() || text.size() > 20) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "12x" parses as 12 with text
    // left over; the check on `end` refuses it.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whether an If-None-Match value names `etag` (or is "*"); weak forms match too.
bool matches(std::string_view if_none_match, std::string_view etag) {
    if (if_none_match.empty()) return false;
    std::size_t start = 0;
    while (start < if_none_match.size()) {
        std::size_t end = if_none_match.find(',', start);
        if (end == std::string_view::npos) end = if_none_match.size();
        std::string_view item = if_none_match.substr(start, end - start);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        // The quotes are part of the comparison, as `etag` carries its own. With the value W/"a",
        // "b" the items compared are "a" and then "b", each still quoted.
        if (item.rfind("W/", 0) == 0) item.remove_prefix(2);
        if (item == "*" || item == etag) return true;
        start = end + 1;
    }
    return false;
}

// Equal texts in a time that does not depend on where they first differ.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
    // The loop runs over the longer text, reading zero past the end of the shorter one. Unequal
    // lengths are recorded up front, because a text and the same text followed by a zero byte
    // would otherwise compare equal. There is no early return: differences only gather in
    // `difference`.
    const std::size_t length = std::max(a.size(), b.size());
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

// The names are searched for anywhere in the type, so "application/json" and "image/svg+xml" both
// count. Other types, such as "image/png", are sent only as they are.
bool compressible(std::string_view content_type) {
    return content_type.rfind("text/", 0) == 0 || content_type.find("json") != std::string_view::npos ||
           content_type.find("javascript") != std::string_view::npos ||
           content_type.find("wasm") != std::string_view::npos || content_type.find("svg") != std::string_view::npos;
}

// A seed's or a day's table asked for by its path: the page or its JSON, and
// of which table; no scope when the path's seed or date is not one, with the
// reason to give.
struct ScopedPath {
    bool html = true;
    std::optional<TableScope> scope;
    std::string_view refusal;
};

// Nothing returned means that the path is of another kind and answer() goes on to its later
// routes. A ScopedPath without a scope means that the path is of this kind but names no table,
// which becomes a 404 with `refusal` as its text. So "/seed/7" gives a scope, "/seed/x" and
// "/seed/" a refusal, and "/runs/7" nothing.
std::optional<ScopedPath> scoped_path(std::string_view path,
                                      const std::function<std::chrono::year_month_day()>& today) {
    struct Route {
        std::string_view prefix;
        bool html;
    };
    for (const Route route : {Route{"/seed/", true}, Route{"/api/v1/seed/", false}}) {
        if (path.rfind(route.prefix, 0) != 0) continue;
        const auto seed = parse_id(path.substr(route.prefix.size()));
        if (!seed) return ScopedPath{route.html, std::nullopt, "No such seed: a seed is a whole number below 2^64."};
        return ScopedPath{route.html, TableScope::of_seed(*seed), {}};
    }
    for (const Route route : {Route{"/daily", true}, Route{"/api/v1/daily", false}}) {
        if (path.rfind(route.prefix, 0) != 0) continue;
        const std::string_view rest = path.substr(route.prefix.size());
        // Today's table is answered in place (no redirection): its ETag names the
        // seed, so that a copy kept from yesterday is not taken for today's.
        if (rest.empty()) return ScopedPath{route.html, TableScope::of_day(today()), {}};
        // The prefix has no closing slash, so "/dailyx" gets this far too; it is not a day's path
        // and is left to the other routes.
        if (rest.front() != '/') continue;
        const auto day = day_from_digits(rest.substr(1));
        if (!day) return ScopedPath{route.html, std::nullopt, "No such day: a day's table is named YYYYMMDD."};
        return ScopedPath{route.html, TableScope::of_day(*day), {}};
    }
    return std::nullopt;
}

SharedResponse text_response(int status, std::string_view text, std::string_view headers = {}) {
    return make_response(status, "text/plain; charset=utf-8", std::string(text) + "\n", headers);
}

// A 304 carries no body, so neither Content-Type nor Content-Length is written; the caller passes
// the caching headers to repeat.
SharedResponse not_modified(std::string_view headers) {
    auto response = std::make_shared<HttpResponse>();
    response->status = 304;
    response->head = fmt::format("HTTP/1.1 304 Not Modified\r\n{}", headers);
    return response;
}

}  // namespace

// `headers` holds whole header lines, each ending in CRLF, or nothing. The head stops after the
// last of them, without the blank line that ends an HTTP head, so the sender has to add it and can
// put its own headers before it. Content-Length is taken from the body given here, which must
// already be in its final, possibly compressed, form.
SharedResponse make_response(int status, std::string_view content_type, std::string body, std::string_view headers) {
    auto response = std::make_shared<HttpResponse>();
    response->status = status;
    response->head = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n{}", status,
                                 reason(status), content_type, body.size(), headers);
    response->body = std::move(body);
    return response;
}

// One state of a table as it is shown. A change of rows makes a new Version rather than altering
// this one, so the pages kept here match the ETag. Holding the snapshot also keeps its address
// from being used again, which makes comparing snapshot pointers a sound test for "unchanged".
struct HttpSite::Version {
    TableSnapshot snapshot;
    std::shared_ptr<const WebTable> table;
    std::string etag;
    SharedResponse not_modified;
    std::map<std::string, SharedResponse> pages;
    // For a seed's table: what it costs, in rows and in kept pages.
    std::size_t row_bytes = 0;
    // Grows only for seed and day tables, and is counted in seed_bytes_ as well; the two must
    // change together.
    std::size_t page_bytes = 0;
};

// `table` must not be null, as it is read at once. The start time in the ETag prefix keeps tags
// from an earlier run of the server from matching, even when the generation counter gives the same
// number again.
HttpSite::HttpSite(const ServerConfig& config, Metrics& metrics, const TableSnapshot& table, SeedTables seed_tables)
    : metrics_(metrics),
      admin_token_(config.admin_token),
      watch_page_(std::any_of(config.static_files.begin(), config.static_files.end(),
                              [](const StaticFile& file) { return file.path == "/watch"; })),
      etag_prefix_(fmt::format("{:x}", std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count())),
      seed_tables_(std::move(seed_tables)),
      today_(utc_day_now) {
    for (const StaticFile& file : config.static_files) {
        const std::string_view bytes(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size());
        StaticEntry entry;
        entry.etag = fmt::format("\"s{:016x}\"", fnv1a(bytes));
        const std::string headers = fmt::format("ETag: {}\r\nCache-Control: no-cache\r\nVary: Accept-Encoding\r\n",
                                                entry.etag);
        entry.plain = make_response(200, file.content_type, std::string(bytes), headers);
        entry.not_modified = not_modified(headers);
        if (compressible(file.content_type) && bytes.size() >= kMinGzipBytes) {
            // Compressed once at startup and kept only when it is smaller; otherwise `gzipped`
            // stays empty and answer() sends the plain form to every client.
            if (auto packed = gzip_compress(bytes); packed && packed->size() < bytes.size())
                entry.gzipped = make_response(200, file.content_type, std::move(*packed),
                                              headers + "Content-Encoding: gzip\r\n");
        }
        static_files_[file.path] = std::move(entry);
    }
    auto first = WebTable::from_snapshot(*table);
    std::shared_ptr<const WebTable> shown;
    if (first) {
        shown = std::move(first).value();
    } else {
        diagnostics::server().error("The table cannot be shown on the web: {}", first.error());
        // An empty table stands in, so that version_ is never null. It is tied to the same
        // snapshot, so version_for() tries again only when another snapshot arrives.
        shown = std::make_shared<const WebTable>(std::vector<LeaderboardEntry>{}, std::vector<std::uint64_t>{});
    }
    version_ = make_version(table, std::move(shown), "t");
    // If the thread cannot start, builder_ stays unjoinable and version_for() builds tables of
    // every length itself.
    auto builder = start_thread([this] { builder_loop(); });
    if (builder) builder_ = std::move(builder).value();
}

HttpSite::~HttpSite() {
    {
        std::lock_guard lock(build_mutex_);
        // Set under the mutex so that the builder cannot miss it between testing its condition and
        // going to sleep. A build under way is finished before join() returns.
        stopping_ = true;
    }
    build_wanted_.notify_all();
    if (builder_.joinable()) builder_.join();
}

// Takes the wanted snapshot, builds it and leaves the result in build_done_ for version_for() to
// pick up. It never touches version_ itself, which is why version_ needs no lock.
void HttpSite::builder_loop() {
    for (;;) {
        TableSnapshot snapshot;
        {
            std::unique_lock lock(build_mutex_);
            build_wanted_.wait(lock, [this] { return stopping_ || build_request_; });
            if (stopping_) return;
            snapshot = std::move(build_request_);
            build_request_.reset();
            // The request slot is free again from here, so building_ is what tells version_for()
            // that this snapshot is already in hand.
            building_ = snapshot;
        }
        // Built without the lock held, so that requests arriving meanwhile do not wait for a long
        // table.
        auto built = WebTable::from_snapshot(*snapshot);
        if (!built) diagnostics::server().error("The table cannot be shown on the web: {}", built.error());
        std::lock_guard lock(build_mutex_);
        building_.reset();
        if (built) {
            build_done_ = std::move(built).value();
            build_done_snapshot_ = std::move(snapshot);
        }
    }
}

// Gives the version to show for `table`, which may lag behind it. A null or unchanged snapshot
// gives the current version. A short table is built on the spot; for a long one a build is
// requested and the current version goes on being shown until a later call finds the result. A
// table that fails to build here also leaves the current version in place.
std::shared_ptr<HttpSite::Version> HttpSite::version_for(const TableSnapshot& table) {
    if (!table || version_->snapshot == table) return version_;
    std::shared_ptr<const WebTable> next;
    TableSnapshot next_snapshot;
    if (table->entry_count() <= kSyncRows || !builder_.joinable()) {
        auto built = WebTable::from_snapshot(*table);
        if (!built) {
            diagnostics::server().error("The table cannot be shown on the web: {}", built.error());
            return version_;
        }
        next = std::move(built).value();
        next_snapshot = table;
    } else {
        std::lock_guard lock(build_mutex_);
        // A finished build is taken up even if the table has changed again since, so that a table
        // changing faster than it can be built still gets shown.
        if (build_done_ && build_done_snapshot_ != version_->snapshot) {
            next = build_done_;
            next_snapshot = build_done_snapshot_;
        }
        // The snapshot may already be finished, under way or waiting; without these three tests
        // each request during a long build would ask for the same build again.
        if (build_done_snapshot_ != table && building_ != table && build_request_ != table) {
            build_request_ = table;  // replaces an older one not yet begun
            build_wanted_.notify_one();
        }
    }
    if (next) version_ = make_version(std::move(next_snapshot), std::move(next), "t");
    return version_;
}

std::shared_ptr<HttpSite::Version> HttpSite::make_version(TableSnapshot snapshot, std::shared_ptr<const WebTable> table,
                                                          std::string_view tag) {
    auto version = std::make_shared<Version>();
    version->snapshot = std::move(snapshot);
    version->table = std::move(table);
    // The counter makes each version's tag new, and the tag text tells the main table from the
    // seeds': with prefix 5f and generation 7, the main table gets "t5f-7" and seed 42 gets
    // "s42-5f-7".
    version->etag = fmt::format("\"{}{}-{}\"", tag, etag_prefix_, next_generation_++);
    version->not_modified =
        not_modified(fmt::format("ETag: {}\r\nCache-Control: no-cache\r\nVary: Accept-Encoding\r\n", version->etag));
    return version;
}

// Finds or builds the version of one seed's table and marks the seed as the one asked for last.
// Unlike the main table, it is built in place whatever its length. Seeds without rows are kept as
// well, so they take a place among the kept seeds and count for their overhead.
std::shared_ptr<HttpSite::Version> HttpSite::seed_version_for(std::uint64_t seed) {
    // One shared empty table, so that repeated requests for a seed without rows meet the same
    // snapshot pointer.
    static const TableSnapshot kEmpty = std::make_shared<const ChunkedTable>();
    TableSnapshot snapshot = seed_tables_ ? seed_tables_(seed) : kEmpty;
    if (!snapshot) snapshot = kEmpty;
    const auto found = seeds_.find(seed);
    if (found != seeds_.end()) {
        // splice moves the list node itself, so the iterator stored in `place` stays valid.
        seed_order_.splice(seed_order_.end(), seed_order_, found->second.place);
        const std::shared_ptr<Version>& kept = found->second.version;
        // A seed's rows are published anew only when they change; no rows are no rows.
        if (kept->snapshot == snapshot || (kept->snapshot->entry_count() == 0 && snapshot->entry_count() == 0))
            return kept;
    }
    std::shared_ptr<const WebTable> shown;
    if (auto built = WebTable::from_snapshot(*snapshot)) {
        shown = std::move(built).value();
    } else {
        diagnostics::server().error("The table of seed {} cannot be shown on the web: {}", seed, built.error());
        // An older version that could be built is better than an empty table; nothing in the byte
        // count changes on this path.
        if (found != seeds_.end()) return found->second.version;
        shown = std::make_shared<const WebTable>(std::vector<LeaderboardEntry>{}, std::vector<std::uint64_t>{});
    }
    const std::size_t rows = shown->size();
    auto version = make_version(std::move(snapshot), std::move(shown), fmt::format("s{}-", seed));
    version->row_bytes = kSeedOverheadBytes + rows * kSeedRowBytes;
    if (found != seeds_.end()) {
        // The replaced version takes its pages with it, so both of its costs leave the total;
        // otherwise seed_bytes_ would creep up and push seeds out too early.
        seed_bytes_ -= found->second.version->row_bytes + found->second.version->page_bytes;
        found->second.version = version;
    } else {
        seed_order_.push_back(seed);
        seeds_.emplace(seed, KeptSeed{version, std::prev(seed_order_.end())});
    }
    seed_bytes_ += version->row_bytes;
    forget_seeds_beyond_bounds();
    return version;
}

void HttpSite::forget_seeds_beyond_bounds() {
    // The seed asked for last is at the back and always stays.
    while (seeds_.size() > 1 && (seeds_.size() > kMaxKeptSeeds || seed_bytes_ > kMaxSeedBytes)) {
        const auto oldest = seeds_.find(seed_order_.front());
        // Takes off exactly what was added for this seed's rows and pages. A request still holding
        // the version keeps it alive through its shared pointer.
        seed_bytes_ -= oldest->second.version->row_bytes + oldest->second.version->page_bytes;
        seeds_.erase(oldest);
        seed_order_.pop_front();
    }
}

std::string HttpSite::table_etag(const TableSnapshot& table) { return version_for(table)->etag; }

SharedResponse HttpSite::table_page(const HttpRequest& request, const std::shared_ptr<Version>& version, bool html,
                                    std::string_view query, const TableScope& scope) {
    // The tag stands for the whole version, not for one page, so an unchanged table is answered
    // before the query is even parsed.
    if (matches(request.if_none_match, version->etag)) return version->not_modified;
    auto page = parse_page_query(query);
    if (!page) return text_response(400, page.error());
    const bool gzip = request.accepts_gzip;
    // A seed's version serves its seed's page and its day's: the scope is part of the key.
    const std::string key = fmt::format("{}{}{}/{}/{}/{}", html ? 'h' : 'j', static_cast<int>(scope.kind),
                                        static_cast<int>(page->sort), page->offset, page->limit, gzip ? 'z' : '-');
    // The key for an HTML page with scope kind 0, sort 1, offset 200 and limit 100, for a client
    // taking gzip, is "h01/200/100/z". Clients with and without gzip have separate entries, even
    // when a short body is the same for both.
    if (auto found = version->pages.find(key); found != version->pages.end()) return found->second;
    std::string body = html ? table_html(*version->table, page.value(), RowLinks{watch_page_}, scope)
                            : table_json(*version->table, page.value(), scope);
    const std::string_view type = html ? "text/html; charset=utf-8" : "application/json";
    std::string headers = fmt::format("ETag: {}\r\nCache-Control: no-cache\r\nVary: Accept-Encoding\r\n", version->etag);
    SharedResponse response;
    if (gzip && body.size() >= kMinGzipBytes) {
        if (auto packed = gzip_compress(body))
            response = make_response(200, type, std::move(*packed), headers + "Content-Encoding: gzip\r\n");
    }
    // Reached without a response when the client does not take gzip, the body is short, or
    // compression failed; the plain body has not been moved from in any of these cases.
    if (!response) response = make_response(200, type, std::move(body), headers);
    const bool of_seed = scope.kind != TableScope::Kind::Whole;
    if (version->pages.size() >= (of_seed ? kMaxPagesPerSeed : kMaxPagesPerVersion)) {
        // At the bound all pages go at once: the 65th page of a seed's table clears the 64 before
        // it and is then kept alone.
        version->pages.clear();
        if (of_seed) seed_bytes_ -= version->page_bytes;
        version->page_bytes = 0;
    }
    version->pages.emplace(key, response);
    if (of_seed) {
        const std::size_t bytes = key.size() + response->head.size() + response->body.size() + 128;
        version->page_bytes += bytes;
        seed_bytes_ += bytes;
        // The new page may push other seeds out, but not this one, which seed_version_for() has
        // just moved to the back.
        forget_seeds_beyond_bounds();
    }
    return response;
}

// The table is asked before runs_, so a run no longer in the shown version gives a 404 even while
// its record is still in memory. A null response with *need_fetch set means that the record has to
// be fetched first; the caller must test the flag before using the response.
SharedResponse HttpSite::run_record(const HttpRequest& request, const std::shared_ptr<Version>& version,
                                    std::uint64_t run_id, bool* need_fetch) {
    if (!version->table->find(run_id)) return text_response(404, "No such run.");
    const auto found = runs_.find(run_id);
    if (found == runs_.end()) {
        *need_fetch = true;
        return nullptr;
    }
    if (matches(request.if_none_match, found->second.record_etag)) return found->second.record_not_modified;
    return found->second.record;
}

// Follows the same steps as run_record(), but the JSON carries no ETag, so there is no 304 to
// choose and the request goes unused.
SharedResponse HttpSite::run_facts(const HttpRequest&, const std::shared_ptr<Version>& version, std::uint64_t run_id,
                                   bool* need_fetch) {
    if (!version->table->find(run_id)) return text_response(404, "No such run.");
    const auto found = runs_.find(run_id);
    if (found == runs_.end()) {
        *need_fetch = true;
        return nullptr;
    }
    return found->second.facts;
}

void HttpSite::remember_run(std::uint64_t run_id, RunEntry entry) {
    const std::size_t bytes = entry.record->body.size() + entry.facts->body.size() + 512;
    // Lets the runs kept first go until the new one fits. The 512 bytes per run must be the same
    // here and above, or the total would drift. A run larger than the whole bound empties the list
    // and is then kept alone.
    while (!run_order_.empty() && run_bytes_ + bytes > kMaxKeptRunBytes) {
        const auto oldest = runs_.find(run_order_.front());
        run_bytes_ -= oldest->second.record->body.size() + oldest->second.facts->body.size() + 512;
        runs_.erase(oldest);
        run_order_.pop_front();
    }
    runs_[run_id] = std::move(entry);
    run_order_.push_back(run_id);
    run_bytes_ += bytes;
}

// Routes are tried in order and the first that fits answers. HEAD is treated as GET, so its
// response still has a body here, which the sender must leave out. Besides a response, the answer
// may ask the caller to fetch a record or to remove a run; both then carry only the run's id.
SiteAnswer HttpSite::answer(const HttpRequest& request, const TableSnapshot& table, bool writable) {
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    const bool get = request.method == "GET" || request.method == "HEAD";
    const auto respond = [](SharedResponse response) { return SiteAnswer{SiteAnswer::Kind::Respond, std::move(response), 0}; };
    const auto only_get = [&]() {
        return respond(text_response(405, "Method not allowed.", "Allow: GET, HEAD\r\n"));
    };

    constexpr std::string_view kRunsApi = "/api/v1/runs/";
    if (path.rfind(kRunsApi, 0) == 0) {
        const std::string_view id_text = path.substr(kRunsApi.size());
        // Without a configured token DELETE does not exist: it falls through to the 405 below,
        // whose Allow header then leaves it out.
        if (request.method == "DELETE" && !admin_token_.empty()) {
            // The token first, so that a client without it learns nothing about the run.
            constexpr std::string_view kBearer = "Bearer ";
            const std::string_view given = request.authorization;
            const bool authorised = given.size() > kBearer.size() && given.substr(0, kBearer.size()) == kBearer &&
                                    equal_in_constant_time(given.substr(kBearer.size()), admin_token_);
            if (!authorised) return respond(text_response(401, "Unauthorized.", "WWW-Authenticate: Bearer\r\n"));
            const auto id = parse_id(id_text);
            if (!id) return respond(text_response(404, "No such run."));
            return SiteAnswer{SiteAnswer::Kind::Remove, nullptr, *id};
        }
        if (!get) {
            return respond(text_response(405, "Method not allowed.",
                                         admin_token_.empty() ? "Allow: GET, HEAD\r\n" : "Allow: GET, HEAD, DELETE\r\n"));
        }
        const auto id = parse_id(id_text);
        if (!id) return respond(text_response(404, "No such run."));
        bool need_fetch = false;
        auto response = run_facts(request, version_for(table), *id, &need_fetch);
        if (need_fetch) return SiteAnswer{SiteAnswer::Kind::FetchRecord, nullptr, *id};
        return respond(std::move(response));
    }
    constexpr std::string_view kRuns = "/runs/";
    constexpr std::string_view kRecordSuffix = ".run";
    // The length test asks for at least one character between prefix and suffix, so "/runs/.run"
    // is not taken for a run.
    if (path.rfind(kRuns, 0) == 0 && path.size() > kRuns.size() + kRecordSuffix.size() &&
        path.substr(path.size() - kRecordSuffix.size()) == kRecordSuffix) {
        if (!get) return only_get();
        const auto id = parse_id(path.substr(kRuns.size(), path.size() - kRuns.size() - kRecordSuffix.size()));
        if (!id) return respond(text_response(404, "No such run."));
        bool need_fetch = false;
        auto response = run_record(request, version_for(table), *id, &need_fetch);
        if (need_fetch) return SiteAnswer{SiteAnswer::Kind::FetchRecord, nullptr, *id};
        return respond(std::move(response));
    }
    if (auto scoped = scoped_path(path, today_)) {
        if (!get) return only_get();
        if (!scoped->scope) return respond(text_response(404, scoped->refusal));
        return respond(table_page(request, seed_version_for(scoped->scope->seed), scoped->html, query, *scoped->scope));
    }
    if (path == "/" || path == "/api/v1/table") {
        if (!get) return only_get();
        return respond(table_page(request, version_for(table), path == "/", query));
    }
    if (path == "/healthz") {
        if (!get) return only_get();
        const std::uint64_t rows = table ? table->entry_count() : 0;
        // Rows alone do not make the service healthy: a missing table or one that cannot be
        // written gives 503, still with the row count. no-store keeps a cache from repeating an
        // old state.
        if (!table || !writable)
            return respond(make_response(503, "application/json", fmt::format("{{\"status\":\"unavailable\",\"rows\":{}}}\n", rows),
                                         "Cache-Control: no-store\r\n"));
        return respond(make_response(200, "application/json", fmt::format("{{\"status\":\"ok\",\"rows\":{}}}\n", rows),
                                     "Cache-Control: no-store\r\n"));
    }
    if (path == "/metrics") {
        if (!get) return only_get();
        return respond(make_response(200, "text/plain; version=0.0.4; charset=utf-8",
                                     metrics_.render(table ? table->entry_count() : 0), "Cache-Control: no-store\r\n"));
    }
    // The viewer's page answers for every run it shows: /watch and /watch/{id}.
    const std::string_view file_path = path.rfind("/watch/", 0) == 0 ? std::string_view("/watch") : path;
    // Static files come last, so a file cannot take the path of a route above. "/watch/17" is
    // looked up as "/watch", and one entry serves every run.
    if (auto found = static_files_.find(std::string(file_path)); found != static_files_.end()) {
        if (!get) return only_get();
        const StaticEntry& entry = found->second;
        if (matches(request.if_none_match, entry.etag)) return respond(entry.not_modified);
        return respond(request.accepts_gzip && entry.gzipped ? entry.gzipped : entry.plain);
    }
    return respond(text_response(404, "Not found."));
}

// Completes an answer() that asked for a fetch. Both forms of the run, record and JSON, are built
// from the one fetch and kept, so a later request for either finds it in memory. A null `record`
// means that there is none to show.
SharedResponse HttpSite::fetched(const HttpRequest& request, std::uint64_t run_id,
                                 const std::shared_ptr<const std::vector<std::uint8_t>>& record,
                                 std::optional<AcceptedTime> accepted) {
    const std::shared_ptr<Version> version = version_;
    // Looked up again, as the shown version may have changed since answer() asked; a run gone by
    // now gives a 404 and is not kept.
    const auto position = version->table->find(run_id);
    if (!record || !position) return text_response(404, "No such run.");
    const std::string_view bytes(reinterpret_cast<const char*>(record->data()), record->size());
    RunEntry entry;
    entry.record_etag = fmt::format("\"r{}-{:016x}\"", run_id, fnv1a(bytes));
    const std::string headers = fmt::format(
        "ETag: {}\r\nCache-Control: public, max-age=31536000, immutable\r\n"
        "Content-Disposition: attachment; filename=\"tolvane-run-{}.run\"\r\n",
        entry.record_etag, run_id);
    entry.record = make_response(200, "application/octet-stream", std::string(bytes), headers);
    entry.record_not_modified = not_modified(
        fmt::format("ETag: {}\r\nCache-Control: public, max-age=31536000, immutable\r\n", entry.record_etag));
    RunFacts facts;
    facts.id = run_id;
    facts.accepted = accepted;
    facts.entry = version->table->entry(*position);
    // The header of the record: its seed and how many actions follow (no replay).
    if (auto reader = world::ActionReader::open(*record)) {
        facts.seed = reader->seed();
        facts.actions = reader->count();
    }
    entry.facts = make_response(200, "application/json", run_json(facts), "Cache-Control: no-cache\r\n");
    // Only "/runs/{id}.run" and the JSON path lead to a fetch, so the prefix is enough to tell
    // which form the client asked for.
    const bool wants_record = request.target.rfind("/runs/", 0) == 0;
    SharedResponse answer = wants_record ? entry.record : entry.facts;
    if (wants_record && matches(request.if_none_match, entry.record_etag)) answer = entry.record_not_modified;
    remember_run(run_id, std::move(entry));
    return answer;
}

// Tells three outcomes apart: an error gives 500, a false value means that there was no such run,
// and only a true one is counted as a removal. The kept tables are not touched; the run leaves
// them with the next snapshot that lacks it.
SharedResponse HttpSite::removed(const Result<bool>& outcome) {
    if (!outcome) return text_response(500, "The run could not be removed.");
    if (!outcome.value()) return text_response(404, "No such run.");
    metrics_.observe_removal();
    return make_response(200, "application/json", "{\"removed\":true}\n", "Cache-Control: no-store\r\n");
}

}  // namespace tolvane::leaderboard
