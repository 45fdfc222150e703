#pragma once
// What the HTTP side answers: the routes, and the responses as immutable
// shared byte strings. Table pages are made once per table version and per
// (page, sort, encoding) and kept, so a thousand clients asking for the first
// page share one response; a run's record and metadata are kept per run id,
// since they never change. Sockets are not its concern: the event loop hands
// it complete requests and sends what it returns.
//
// Seed tables (/seed/{n}, /daily/{YYYYMMDD}, /daily and their JSON) are kept
// the same way, per seed and per version of that seed's rows, for the seeds
// asked for most recently: a bounded number of seeds and bytes, so that
// requests for ever new seeds cannot grow the memory held.
//
// Table versions: each new snapshot of the store's table becomes a WebTable
// (rows decoded, sorted orders worked out once). Small tables are redone at
// once; a large one is redone on a thread of its own while the last version
// stays on show, so a table of a million rows never stalls the event loop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "leaderboard/http_protocol.hpp"
#include "leaderboard/metrics.hpp"
#include "leaderboard/server_config.hpp"
#include "leaderboard/store.hpp"
#include "leaderboard/web_table.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

// A response ready to send: the status line and headers (each line ending in
// CRLF, without the blank line that ends the head, so that the connection can
// add its own Connection header), and the body. Never changed once made.
struct HttpResponse {
    int status = 200;
    std::string head;
    std::string body;
};
using SharedResponse = std::shared_ptr<const HttpResponse>;

// A response with the standard head for `status`; `headers` are extra lines, each ending in CRLF.
SharedResponse make_response(int status, std::string_view content_type, std::string body,
                             std::string_view headers = {});

// What a request needs.
struct SiteAnswer {
    enum class Kind {
        Respond,      // send `response`
        FetchRecord,  // look up the kept record of run `run_id`, then call fetched()
        Remove,       // remove run `run_id` from the store, then call removed()
    };
    Kind kind = Kind::Respond;
    SharedResponse response;
    std::uint64_t run_id = 0;
};

// The rows of one seed as the store holds them now (Store::seed_table).
using SeedTables = std::function<TableSnapshot(std::uint64_t seed)>;

class HttpSite {
public:
    // Seed tables kept at most, and the bytes of their rows and pages: a flood
    // of requests for ever new seeds keeps the most recent ones within these.
    static constexpr std::size_t kMaxKeptSeeds = 10'000;
    static constexpr std::size_t kMaxSeedBytes = 64 * 1024 * 1024;

    // `table` is the store's table as it stands; its first version is made now.
    // Without `seed_tables` every seed's table is empty.
    HttpSite(const ServerConfig& config, Metrics& metrics, const TableSnapshot& table, SeedTables seed_tables = {});
    ~HttpSite();
    HttpSite(const HttpSite&) = delete;
    HttpSite& operator=(const HttpSite&) = delete;

    // `table`: the store's table now. `writable`: whether the store's last write succeeded.
    SiteAnswer answer(const HttpRequest& request, const TableSnapshot& table, bool writable);
    // The outcome of FetchRecord: `record` is null when there is none;
    // `accepted` is when the store accepted the run, where it knows.
    SharedResponse fetched(const HttpRequest& request, std::uint64_t run_id,
                           const std::shared_ptr<const std::vector<std::uint8_t>>& record,
                           std::optional<AcceptedTime> accepted = std::nullopt);
    // The outcome of Remove: whether a row went, or why the store failed.
    SharedResponse removed(const Result<bool>& outcome);

    // The table version on show (for tests): its ETag.
    std::string table_etag(const TableSnapshot& table);
    // Where /daily learns today's date (for tests; the UTC date by default).
    void set_today(std::function<std::chrono::year_month_day()> today) { today_ = std::move(today); }
    // How many seeds' tables are kept, and their bytes (for tests).
    std::size_t kept_seeds() const { return seeds_.size(); }
    std::size_t kept_seed_bytes() const { return seed_bytes_; }

private:
    struct Version;
    struct StaticEntry {
        SharedResponse plain;
        SharedResponse gzipped;  // null when not worth it
        SharedResponse not_modified;
        std::string etag;
    };
    struct RunEntry {
        SharedResponse record;         // the download
        SharedResponse record_not_modified;
        std::string record_etag;
        SharedResponse facts;          // the metadata
        SharedResponse facts_gzipped;  // unused for now: metadata is small
    };

    struct KeptSeed {
        std::shared_ptr<Version> version;
        std::list<std::uint64_t>::iterator place;  // in seed_order_
    };

    std::shared_ptr<Version> version_for(const TableSnapshot& table);
    std::shared_ptr<Version> make_version(TableSnapshot snapshot, std::shared_ptr<const WebTable> table,
                                          std::string_view tag);
    std::shared_ptr<Version> seed_version_for(std::uint64_t seed);
    void forget_seeds_beyond_bounds();
    void builder_loop();
    SharedResponse table_page(const HttpRequest& request, const std::shared_ptr<Version>& version, bool html,
                              std::string_view query, const TableScope& scope = {});
    SharedResponse run_facts(const HttpRequest& request, const std::shared_ptr<Version>& version,
                             std::uint64_t run_id, bool* need_fetch);
    SharedResponse run_record(const HttpRequest& request, const std::shared_ptr<Version>& version,
                              std::uint64_t run_id, bool* need_fetch);
    void remember_run(std::uint64_t run_id, RunEntry entry);

    Metrics& metrics_;
    const std::string admin_token_;
    const bool watch_page_;
    const std::string etag_prefix_;  // differs between server starts
    std::unordered_map<std::string, StaticEntry> static_files_;

    std::shared_ptr<Version> version_;  // on show
    std::uint64_t next_generation_ = 1;

    // Kept seed tables, the most recently asked for last in seed_order_;
    // seed_bytes_ counts their rows and their pages.
    SeedTables seed_tables_;
    std::function<std::chrono::year_month_day()> today_;
    std::unordered_map<std::uint64_t, KeptSeed> seeds_;
    std::list<std::uint64_t> seed_order_;
    std::size_t seed_bytes_ = 0;

    // Kept runs by id, in the order they were kept, bounded by bytes.
    std::unordered_map<std::uint64_t, RunEntry> runs_;
    std::list<std::uint64_t> run_order_;
    std::size_t run_bytes_ = 0;

    // The builder of large versions.
    std::mutex build_mutex_;
    std::condition_variable build_wanted_;
    TableSnapshot build_request_;                // the newest snapshot waiting to be built
    TableSnapshot building_;                     // the one being built
    std::shared_ptr<const WebTable> build_done_;  // the latest built one, and its snapshot
    TableSnapshot build_done_snapshot_;
    bool stopping_ = false;
    std::thread builder_;
};

}  // namespace tolvane::leaderboard
