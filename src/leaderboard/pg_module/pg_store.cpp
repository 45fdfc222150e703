// The PostgreSQL store, built as the module tolvane_pg_store.so (see
// leaderboard/pg_store_module.hpp); only this module links the database client.
#include "leaderboard/pg_store.hpp"

#include <fmt/format.h>

#include <pqxx/pqxx>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "leaderboard/pg_module/server_log.hpp"
#include "leaderboard/pg_store_module.hpp"
#include "base/diagnostics.hpp"
#include "base/number_text.hpp"
#include "base/thread_start.hpp"

namespace tolvane::leaderboard {

namespace {

constexpr std::string_view kChannel = "tolvane_runs";
// Held while the schema is checked or created, so that servers starting
// together on an empty database do not both try to create it.
constexpr long long kSchemaLockKey = 0x746f6c76616e65;  // "tolvane"
// Rows fetched per query when catching up, so that loading a large table does
// not hold all of it in one result at once.
constexpr int kFetchPage = 50'000;
constexpr auto kPollInterval = std::chrono::seconds(1);
constexpr long kWaitMicroseconds = 200'000;

const char* const kCreateSchema[] = {
    "CREATE TABLE tolvane_schema_version (version integer NOT NULL)",
    // rounds and size are unsigned 64-bit values, beyond bigint's range.
    "CREATE TABLE tolvane_runs ("
    " id bigserial PRIMARY KEY,"
    " name text NOT NULL,"
    " treasure integer NOT NULL,"
    " rounds numeric(20, 0) CHECK (rounds >= 0),"
    " size numeric(20, 0) NOT NULL CHECK (size >= 0),"
    " record bytea,"
    " import_source text,"
    " import_position bigint,"
    " UNIQUE (import_source, import_position))",
    // Finding a row's kept record without scanning the table.
    "CREATE INDEX tolvane_runs_row ON tolvane_runs (name, treasure, size, id)",
};

// Version 2: the operator's removals. A removed run keeps its row (and its
// record) in tolvane_runs; every server leaves it off its table. Removals are
// numbered in commit order, so a server follows them the way it follows runs.
const char* const kSchemaVersion2[] = {
    "CREATE TABLE tolvane_removals ("
    " seq bigserial PRIMARY KEY,"
    " run_id bigint NOT NULL UNIQUE REFERENCES tolvane_runs (id),"
    " removed_at timestamptz NOT NULL DEFAULT now())",
};

// Version 3: what each seed's table and the copy check need of a run, read
// from its record once when it is stored (see run_key.hpp): the seed, the
// action count, the opening actions and the record's digest (its 64 bits as a
// bigint). All null for a row without a record.
const char* const kSchemaVersion3[] = {
    "ALTER TABLE tolvane_runs"
    " ADD COLUMN seed numeric(20, 0) CHECK (seed >= 0),"
    " ADD COLUMN action_count bigint,"
    " ADD COLUMN opening bytea,"
    " ADD COLUMN digest bigint",
};

// Version 4: when each run was accepted, set by the insert that stores it.
// Null for rows stored before (moved from an older version) and for imported
// rows.
const char* const kSchemaVersion4[] = {
    "ALTER TABLE tolvane_runs ADD COLUMN accepted timestamptz",
};

struct StoredRow {
    std::int64_t id = 0;
    std::optional<LeaderboardEntry> entry;  // absent for a row that does not make an entry
    std::optional<RunKey> key;              // absent for a row without a (readable) record
};

// The columns of version 3 for a record, as query parameters.
struct KeyColumns {
    bool present = false;
    std::string seed;
    std::int64_t action_count = 0;
    std::string opening;
    std::int64_t digest = 0;
};

KeyColumns key_columns(std::span<const std::uint8_t> record) {
    KeyColumns out;
    const auto key = run_key_of(record);
    if (!key) return out;
    out.present = true;
    out.seed = std::to_string(key->seed);
    out.action_count = static_cast<std::int64_t>(key->action_count);
    out.opening = key->opening;
    out.digest = static_cast<std::int64_t>(key->digest);
    return out;
}

const char* or_null(const KeyColumns& key, const std::string& text) {
    return key.present ? text.c_str() : static_cast<const char*>(nullptr);
}

pqxx::binarystring opening_of(const KeyColumns& key) {
    return pqxx::binarystring(key.opening.data(), key.opening.size());
}

std::string_view text_of(const pqxx::field& field) { return std::string_view(field.c_str(), field.size()); }

std::optional<LeaderboardEntry> entry_of(const pqxx::row& row) {
    LeaderboardEntry entry;
    const auto name = text_of(row[1]);
    const auto parsed_name = name_from_utf8(name);
    if (!parsed_name) return std::nullopt;
    entry.name = *parsed_name;
    if (!row[2].to(entry.treasure)) return std::nullopt;
    if (!row[3].is_null()) {
        entry.rounds = parse_decimal<std::uint64_t>(text_of(row[3]));
        if (!entry.rounds) return std::nullopt;
    }
    const auto size = parse_decimal<std::uint64_t>(text_of(row[4]));
    if (!size) return std::nullopt;
    entry.size = *size;
    return entry;
}

// The rows after `after` in serial order, at most `limit` of them.
std::optional<RunKey> key_of(const pqxx::row& row) {
    if (row[5].is_null() || row[6].is_null() || row[7].is_null() || row[8].is_null()) return std::nullopt;
    RunKey key;
    const auto seed = parse_decimal<std::uint64_t>(text_of(row[5]));
    if (!seed) return std::nullopt;
    key.seed = *seed;
    key.action_count = static_cast<std::uint64_t>(row[6].as<std::int64_t>());
    const pqxx::binarystring opening(row[7]);
    key.opening.assign(reinterpret_cast<const char*>(opening.data()), opening.size());
    key.digest = static_cast<std::uint64_t>(row[8].as<std::int64_t>());
    return key;
}

std::vector<StoredRow> fetch_after(pqxx::transaction_base& tx, std::int64_t after, int limit) {
    const pqxx::result result = tx.exec_params(
        "SELECT id, name, treasure, rounds, size, seed, action_count, opening, digest FROM tolvane_runs "
        "WHERE id > $1 ORDER BY id LIMIT $2",
        after, limit);
    std::vector<StoredRow> rows;
    rows.reserve(result.size());
    for (const auto& row : result) rows.push_back({row[0].as<std::int64_t>(), entry_of(row), key_of(row)});
    return rows;
}

// Fills the columns of version 3 for every row with a record, a page at a time.
void fill_run_keys(pqxx::transaction_base& tx) {
    std::int64_t after = 0;
    std::uint64_t filled = 0;
    for (;;) {
        const pqxx::result result = tx.exec_params(
            "SELECT id, record FROM tolvane_runs WHERE id > $1 AND record IS NOT NULL ORDER BY id LIMIT $2", after,
            kFetchPage);
        for (const auto& row : result) {
            after = row[0].as<std::int64_t>();
            const pqxx::binarystring record(row[1]);
            const KeyColumns key = key_columns(std::span(record.data(), record.size()));
            if (!key.present) continue;
            tx.exec_params0(
                "UPDATE tolvane_runs SET seed = $2::numeric, action_count = $3, opening = $4, digest = $5 "
                "WHERE id = $1",
                after, key.seed, key.action_count, opening_of(key), key.digest);
            ++filled;
        }
        if (result.size() < static_cast<std::size_t>(kFetchPage)) break;
    }
    diagnostics::server().info("Read the seeds of {} stored run(s).", filled);
}

Status ensure_schema(pqxx::connection& connection) {
    try {
        pqxx::work tx(connection);
        tx.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLockKey);
        const bool exists = tx.exec1("SELECT to_regclass('tolvane_schema_version') IS NOT NULL")[0].as<bool>();
        if (!exists) {
            for (const char* statement : kCreateSchema) tx.exec0(statement);
            for (const char* statement : kSchemaVersion2) tx.exec0(statement);
            for (const char* statement : kSchemaVersion3) tx.exec0(statement);
            for (const char* statement : kSchemaVersion4) tx.exec0(statement);
            tx.exec_params0("INSERT INTO tolvane_schema_version (version) VALUES ($1)", kPgSchemaVersion);
            tx.commit();
            diagnostics::server().info("Created the leaderboard schema, version {}.", kPgSchemaVersion);
            return Done{};
        }
        const pqxx::result versions = tx.exec("SELECT version FROM tolvane_schema_version");
        if (versions.size() != 1)
            return Error{fmt::format("the leaderboard database's schema version table holds {} rows instead of one",
                                     versions.size())};
        const int version = versions[0][0].as<int>();
        if (version >= 1 && version < kPgSchemaVersion) {
            // Under the advisory lock and in this one transaction: a server
            // starting beside us waits and then finds the new version, and a
            // failure leaves the old one as it was.
            if (version < 2)
                for (const char* statement : kSchemaVersion2) tx.exec0(statement);
            if (version < 3) {
                for (const char* statement : kSchemaVersion3) tx.exec0(statement);
                fill_run_keys(tx);
            }
            if (version < 4)
                for (const char* statement : kSchemaVersion4) tx.exec0(statement);
            tx.exec_params0("UPDATE tolvane_schema_version SET version = $1", kPgSchemaVersion);
            tx.commit();
            diagnostics::server().info("Moved the leaderboard schema from version {} to {}.", version,
                                       kPgSchemaVersion);
            return Done{};
        }
        if (version != kPgSchemaVersion)
            return Error{fmt::format("the leaderboard database has schema version {}; this server uses version {}",
                                     version, kPgSchemaVersion)};
        tx.commit();
        return Done{};
    } catch (const std::exception& e) {
        return Error{fmt::format("cannot prepare the leaderboard database: {}", e.what())};
    }
}

// The removals after `after` in commit order: (seq, run id).
std::vector<std::pair<std::int64_t, std::int64_t>> removals_after(pqxx::transaction_base& tx, std::int64_t after) {
    const pqxx::result result =
        tx.exec_params("SELECT seq, run_id FROM tolvane_removals WHERE seq > $1 ORDER BY seq", after);
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    out.reserve(result.size());
    for (const auto& row : result) out.emplace_back(row[0].as<std::int64_t>(), row[1].as<std::int64_t>());
    return out;
}

// Text parameters travel as C strings: a NUL would silently cut the name short.
Status check_storable(const LeaderboardEntry& entry) {
    for (char32_t c : entry.name)
        if (c == U'\0') return Error{"a name with a NUL character cannot be stored in the database"};
    return Done{};
}

Result<std::unique_ptr<pqxx::connection>> connect(const std::string& conninfo) {
    try {
        return std::make_unique<pqxx::connection>(conninfo);
    } catch (const std::exception& e) {
        std::string message = e.what();
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        return Error{fmt::format("cannot reach the leaderboard database: {}", message)};
    }
}

class Notified final : public pqxx::notification_receiver {
public:
    using pqxx::notification_receiver::notification_receiver;
    void operator()(const std::string&, int) override {}
};

class PgStore final : public Store {
public:
    PgStore(std::string conninfo, std::unique_ptr<pqxx::connection> writer)
        : conninfo_(std::move(conninfo)), writer_(std::move(writer)) {}

    ~PgStore() override {
        stop_ = true;
        if (follower_.joinable()) follower_.join();
    }

    // Loads the whole table, then follows the database from another thread.
    Status start() {
        try {
            catch_up(*writer_);
        } catch (const std::exception& e) {
            return Error{fmt::format("cannot load the leaderboard table: {}", e.what())};
        }
        // Without its follower the store would serve a table that never
        // hears of other servers' runs: it does not start at all.
        auto follower = start_thread([this] { follow(); });
        if (!follower) return Error{follower.error()};
        follower_ = std::move(follower).value();
        return Done{};
    }

    TableSnapshot table() const override {
        std::lock_guard lock(table_mutex_);
        return published_;
    }

    TableSnapshot seed_table(std::uint64_t seed) const override { return seeds_.table(seed); }

    void set_copy_check(bool on) override { check_copies_ = on; }

    // The writing connection, made again after one was lost. Under write_mutex_.
    Status ensure_writer() {
        if (writer_) return Done{};
        auto connected = connect(conninfo_);
        if (!connected) return Error{connected.error()};
        writer_ = std::move(connected).value();
        return Done{};
    }

    Status append(std::span<const AcceptedRun> batch) override {
        auto admitted = admit(batch);
        if (!admitted) return Error{admitted.error()};
        return Done{};
    }

    Result<std::vector<Admission>> admit(std::span<const AcceptedRun> batch) override {
        std::vector<Admission> admissions(batch.size(), Admission::Stored);
        if (batch.empty()) return admissions;
        for (const AcceptedRun& run : batch) {
            if (auto storable = check_storable(run.entry); !storable) return Error{storable.error()};
        }
        std::lock_guard lock(write_mutex_);
        // Runs of this batch held for the check before their commit: let go
        // again should the transaction fail.
        std::vector<std::int64_t> held;
        try {
            if (auto connected = ensure_writer(); !connected) return Error{connected.error()};
            // This server's clock, as the embedded store's: the time does not
            // depend on which store a server uses.
            const std::int64_t accepted_ms =
                std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()).time_since_epoch().count();
            pqxx::work tx(*writer_);
            // Serials must commit in their own order (see the header); the
            // lock lets readers through and makes other writers wait for our
            // commit.
            tx.exec0("LOCK TABLE tolvane_runs IN EXCLUSIVE MODE");
            // Under the lock every other server's runs are committed: with
            // them in memory the copy check sees every run stored before ours.
            apply(fetch_after(tx, last_id(), std::numeric_limits<int>::max()));
            bool inserted = false;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const AcceptedRun& run = batch[i];
                const KeyColumns key = key_columns(run.record);
                const auto run_key = run_key_of(run.record);
                if (run_key && check_copies_) admissions[i] = seeds_.check(run.entry.name, *run_key, run.entry.size);
                if (admissions[i] != Admission::Stored) continue;
                const std::string rounds = run.entry.rounds ? std::to_string(*run.entry.rounds) : std::string();
                const pqxx::row row = tx.exec_params1(
                    "INSERT INTO tolvane_runs (name, treasure, rounds, size, record, seed, action_count, opening, "
                    "digest, accepted) VALUES ($1, $2, $3::numeric, $4::numeric, $5, $6::numeric, "
                    "CASE WHEN $7 THEN $8::bigint END, CASE WHEN $7 THEN $9::bytea END, "
                    "CASE WHEN $7 THEN $10::bigint END, "
                    "timestamptz 'epoch' + $11::bigint * interval '1 millisecond') RETURNING id",
                    name_to_utf8(run.entry.name), run.entry.treasure,
                    run.entry.rounds ? rounds.c_str() : static_cast<const char*>(nullptr),
                    std::to_string(run.entry.size), pqxx::binarystring(run.record.data(), run.record.size()),
                    or_null(key, key.seed), key.present, key.action_count, opening_of(key), key.digest,
                    accepted_ms);
                inserted = true;
                if (run_key) {
                    const std::int64_t id = row[0].as<std::int64_t>();
                    seeds_.hold(static_cast<std::uint64_t>(id), run.entry.name, *run_key, run.entry.size);
                    held.push_back(id);
                }
            }
            if (inserted) tx.exec0(fmt::format("NOTIFY {}", kChannel));
            // Under the lock, everything committed before us plus our own rows:
            // our rows land in memory after every row with a lower serial.
            const std::vector<StoredRow> rows = fetch_after(tx, last_id(), std::numeric_limits<int>::max());
            tx.commit();
            apply(rows);
            return admissions;
        } catch (const pqxx::in_doubt_error& e) {
            writer_.reset();
            // The rows may or may not be in: the follower settles it.
            for (const std::int64_t id : held) drop_unless_shown(id);
            return Error{fmt::format("the leaderboard database lost the connection while committing: {}", e.what())};
        } catch (const std::exception& e) {
            writer_.reset();
            for (const std::int64_t id : held) drop_unless_shown(id);
            return Error{fmt::format("cannot store the runs in the leaderboard database: {}", e.what())};
        }
    }

    using Store::kept_run;
    std::optional<std::vector<std::uint8_t>> kept_run(const LeaderboardEntry& entry,
                                                      std::uint64_t occurrence) const override {
        std::int64_t id = 0;
        {
            // The rows equal to the entry, in stored order, from the table in
            // memory: no query has to count them.
            std::lock_guard lock(table_mutex_);
            const auto found = by_entry_.find(entry_key(entry));
            if (found == by_entry_.end() || occurrence >= found->second.size()) return std::nullopt;
            id = found->second[occurrence];
        }
        return record_of(id);
    }

    std::optional<std::vector<std::uint8_t>> kept_run_by_id(std::uint64_t id) const override {
        auto kept = kept_run_and_time(id);
        if (!kept) return std::nullopt;
        return std::move(kept->record);
    }

    std::optional<KeptRun> kept_run_and_time(std::uint64_t id) const override {
        {
            std::lock_guard lock(table_mutex_);
            if (!shown_.contains(static_cast<std::int64_t>(id))) return std::nullopt;
        }
        return kept_of(static_cast<std::int64_t>(id));
    }

    Result<bool> remove(std::uint64_t id) override {
        if (id > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        std::lock_guard lock(write_mutex_);
        try {
            if (auto connected = ensure_writer(); !connected) return Error{connected.error()};
            pqxx::work tx(*writer_);
            // Removals, like runs, must commit in the order of their serials.
            tx.exec0("LOCK TABLE tolvane_removals IN EXCLUSIVE MODE");
            const pqxx::result result = tx.exec_params(
                "INSERT INTO tolvane_removals (run_id) SELECT id FROM tolvane_runs WHERE id = $1 "
                "ON CONFLICT (run_id) DO NOTHING",
                static_cast<std::int64_t>(id));
            const bool removed = result.affected_rows() == 1;
            if (removed) tx.exec0(fmt::format("NOTIFY {}", kChannel));
            const auto removals = removals_after(tx, last_removal());
            tx.commit();
            apply_removals(removals);
            if (removed) diagnostics::server().info("> Removed the run {}.", id);
            return removed;
        } catch (const std::exception& e) {
            writer_.reset();
            return Error{fmt::format("cannot remove the run from the leaderboard database: {}", e.what())};
        }
    }

private:
    void drop_unless_shown(std::int64_t id) {
        std::lock_guard lock(table_mutex_);
        if (!shown_.contains(id)) seeds_.drop(static_cast<std::uint64_t>(id));
    }

    std::optional<std::vector<std::uint8_t>> record_of(std::int64_t id) const {
        auto kept = kept_of(id);
        if (!kept) return std::nullopt;
        return std::move(kept->record);
    }

    std::optional<KeptRun> kept_of(std::int64_t id) const {
        std::lock_guard lock(read_mutex_);
        try {
            if (!reader_) {
                auto connected = connect(conninfo_);
                if (!connected) {
                    diagnostics::server().error("> {}", connected.error());
                    return std::nullopt;
                }
                reader_ = std::move(connected).value();
            }
            pqxx::read_transaction tx(*reader_);
            const pqxx::result result = tx.exec_params(
                "SELECT record, round(extract(epoch FROM accepted) * 1000)::bigint FROM tolvane_runs WHERE id = $1",
                id);
            tx.commit();
            if (result.empty() || result[0][0].is_null()) return std::nullopt;
            const pqxx::binarystring record(result[0][0]);
            KeptRun kept{std::vector<std::uint8_t>(record.begin(), record.end()), std::nullopt};
            if (!result[0][1].is_null())
                kept.accepted = AcceptedTime(std::chrono::milliseconds(result[0][1].as<std::int64_t>()));
            return kept;
        } catch (const std::exception& e) {
            reader_.reset();
            diagnostics::server().error("> Cannot read a kept run from the leaderboard database: {}", e.what());
            return std::nullopt;
        }
    }

    std::int64_t last_removal() const {
        std::lock_guard lock(table_mutex_);
        return last_removal_;
    }

    // Takes removed runs off the table; a removal of a run not loaded yet is
    // remembered, so the run never shows up.
    void apply_removals(const std::vector<std::pair<std::int64_t, std::int64_t>>& removals) {
        std::lock_guard lock(table_mutex_);
        std::unordered_set<std::int64_t> dropped;
        for (const auto& [seq, run_id] : removals) {
            if (seq <= last_removal_) continue;
            last_removal_ = seq;
            removed_.insert(run_id);
            seeds_.drop(static_cast<std::uint64_t>(run_id));
            if (shown_.erase(run_id) > 0) dropped.insert(run_id);
        }
        if (dropped.empty()) return;
        table_ = ChunkedTableBuilder::filtered(*published_, [&](std::uint64_t id, const LeaderboardEntry& entry) {
            if (!dropped.contains(static_cast<std::int64_t>(id))) return true;
            const auto found = by_entry_.find(entry_key(entry));
            if (found != by_entry_.end()) {
                std::erase(found->second, static_cast<std::int64_t>(id));
                if (found->second.empty()) by_entry_.erase(found);
            }
            return false;
        });
        published_ = table_.publish();
    }

private:
    std::int64_t last_id() const {
        std::lock_guard lock(table_mutex_);
        return last_id_;
    }

    // Rows come in serial order and each batch holds every committed row after
    // the id it was asked from; rows already applied (by the appending thread
    // or the follower, whichever came first) are skipped by their id.
    void apply(const std::vector<StoredRow>& rows) {
        std::lock_guard lock(table_mutex_);
        bool changed = false;
        for (const StoredRow& row : rows) {
            if (row.id <= last_id_) continue;
            last_id_ = row.id;
            if (removed_.contains(row.id)) continue;
            if (row.entry) {
                if (row.key) {
                    seeds_.hold(static_cast<std::uint64_t>(row.id), row.entry->name, *row.key, row.entry->size);
                    seeds_.show(static_cast<std::uint64_t>(row.id), *row.entry);
                }
                table_.add(*row.entry, static_cast<std::uint64_t>(row.id));
                shown_.insert(row.id);
                by_entry_[entry_key(*row.entry)].push_back(row.id);
                changed = true;
            } else {
                diagnostics::server().error("Skipping row {} of the leaderboard database: not a table entry", row.id);
            }
        }
        // Publishing shares every full chunk, so it costs the same at any size.
        if (changed) published_ = table_.publish();
    }

    void catch_up(pqxx::connection& connection) {
        for (;;) {
            pqxx::read_transaction tx(connection);
            const std::vector<StoredRow> rows = fetch_after(tx, last_id(), kFetchPage);
            // Removals after the rows: a removal names a run committed
            // before it, so it is either among these rows or a later one's
            // (which apply then skips).
            const auto removals = removals_after(tx, last_removal());
            tx.commit();
            apply(rows);
            apply_removals(removals);
            if (rows.size() < static_cast<std::size_t>(kFetchPage)) return;
        }
    }

    // The follower thread: listens for the channel, catches up on every
    // notification and at least once a second; reconnects after a failure.
    void follow() {
        while (!stop_) {
            try {
                pqxx::connection connection(conninfo_);
                Notified receiver(connection, std::string(kChannel));
                // Listening before the first catch-up: nothing committed in
                // between can be missed.
                catch_up(connection);
                auto last_poll = std::chrono::steady_clock::now();
                while (!stop_) {
                    const int notifications = connection.await_notification(0, kWaitMicroseconds);
                    const auto now = std::chrono::steady_clock::now();
                    if (notifications > 0 || now - last_poll >= kPollInterval) {
                        catch_up(connection);
                        last_poll = now;
                    }
                }
            } catch (const std::exception& e) {
                diagnostics::server().error("Lost the leaderboard database's updates, reconnecting: {}", e.what());
                for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }

    const std::string conninfo_;

    std::mutex write_mutex_;
    std::unique_ptr<pqxx::connection> writer_;

    mutable std::mutex read_mutex_;
    mutable std::unique_ptr<pqxx::connection> reader_;

    mutable std::mutex table_mutex_;
    std::int64_t last_id_ = 0;
    std::int64_t last_removal_ = 0;
    std::unordered_set<std::int64_t> removed_;  // every removed run's id
    std::unordered_set<std::int64_t> shown_;    // the ids on the table
    std::unordered_map<std::string, std::vector<std::int64_t>> by_entry_;  // shown ids in stored order
    ChunkedTableBuilder table_;
    TableSnapshot published_ = std::make_shared<const ChunkedTable>();
    // Each seed's rows and the copy check (locks of its own).
    SeedIndex seeds_;
    std::atomic<bool> check_copies_{true};

    std::atomic<bool> stop_{false};
    std::thread follower_;
};

Result<std::unique_ptr<Store>> open_pg_store_here(const std::string& conninfo) {
    auto connection = connect(conninfo);
    if (!connection) return Error{connection.error()};
    if (auto schema = ensure_schema(*connection.value()); !schema) return Error{schema.error()};
    auto store = std::make_unique<PgStore>(conninfo, std::move(connection).value());
    if (auto started = store->start(); !started) return Error{started.error()};
    return std::unique_ptr<Store>(std::move(store));
}

Result<std::uint64_t> import_here(const std::string& conninfo, const std::string& source,
                                  std::span<const ImportedRow> rows) {
    auto connection = connect(conninfo);
    if (!connection) return Error{connection.error()};
    if (auto schema = ensure_schema(*connection.value()); !schema) return Error{schema.error()};
    try {
        pqxx::work tx(*connection.value());
        tx.exec0("LOCK TABLE tolvane_runs IN EXCLUSIVE MODE");
        std::uint64_t added = 0;
        for (std::size_t position = 0; position < rows.size(); ++position) {
            const ImportedRow& row = rows[position];
            if (auto storable = check_storable(row.entry); !storable)
                return Error{fmt::format("row {}: {}", position + 1, storable.error())};
            const std::string rounds = row.entry.rounds ? std::to_string(*row.entry.rounds) : std::string();
            const std::uint8_t none = 0;
            const pqxx::binarystring record = row.record ? pqxx::binarystring(row.record->data(), row.record->size())
                                                         : pqxx::binarystring(&none, 0);
            const KeyColumns key = row.record ? key_columns(*row.record) : KeyColumns{};
            const pqxx::result result = tx.exec_params(
                "INSERT INTO tolvane_runs (name, treasure, rounds, size, record, import_source, import_position, "
                "seed, action_count, opening, digest, accepted) "
                "VALUES ($1, $2, $3::numeric, $4::numeric, CASE WHEN $5 THEN $6::bytea END, $7, $8, $9::numeric, "
                "CASE WHEN $10 THEN $11::bigint END, CASE WHEN $10 THEN $12::bytea END, "
                "CASE WHEN $10 THEN $13::bigint END, "
                "CASE WHEN $14 THEN timestamptz 'epoch' + $15::bigint * interval '1 millisecond' END) "
                "ON CONFLICT (import_source, import_position) DO NOTHING",
                name_to_utf8(row.entry.name), row.entry.treasure,
                row.entry.rounds ? rounds.c_str() : static_cast<const char*>(nullptr),
                std::to_string(row.entry.size), row.record.has_value(), record, source,
                static_cast<std::int64_t>(row.id), or_null(key, key.seed), key.present, key.action_count,
                opening_of(key), key.digest, row.accepted.has_value(),
                row.accepted ? row.accepted->time_since_epoch().count() : std::int64_t{0});
            added += static_cast<std::uint64_t>(result.affected_rows());
        }
        if (added > 0) tx.exec0(fmt::format("NOTIFY {}", kChannel));
        tx.commit();
        return added;
    } catch (const std::exception& e) {
        return Error{fmt::format("cannot import into the leaderboard database: {}", e.what())};
    }
}

constexpr pg_module::Interface kInterface{
    pg_module::kInterfaceVersion,
    &pg_module::use_server_log,
    &open_pg_store_here,
    &import_here,
};

}  // namespace

}  // namespace tolvane::leaderboard

extern "C" __attribute__((visibility("default"))) const tolvane::leaderboard::pg_module::Interface*
tolvane_pg_store_interface() {
    return &tolvane::leaderboard::kInterface;
}
