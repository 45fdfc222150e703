// The PostgreSQL store against a throwaway cluster of the test's own: schema
// creation and refusal, durable appends in order, kept records byte for byte,
// and two stores on one database serving the same table.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "support/pg_cluster.hpp"
#include "leaderboard/pg_store.hpp"

namespace pg_store_test {

using namespace tolvane::leaderboard;

using tolvane::testing::PgCluster;
using Bytes = std::vector<std::uint8_t>;

// The name is a reference to an array of four characters, so only a literal of three letters and
// its terminator compiles. Rounds of nullopt mark a dead run.
LeaderboardEntry entry(const char (&name)[4], std::int32_t treasure, std::optional<std::uint64_t> rounds,
                       std::uint64_t size) {
    LeaderboardEntry e;
    e.name = name_from_ascii(name);
    e.treasure = treasure;
    e.rounds = rounds;
    e.size = size;
    return e;
}

// Byte i is seed * 7 + i * 13 modulo 256, so seed 1 gives 7, 20, 33 and so on, wrapping from 254
// at index 19 to 11 at index 20. Different seeds give different first bytes, and a record of 256
// bytes or more contains every byte value, zero included.
Bytes record(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 7 + i * 13);
    return bytes;
}

// Decodes the bytes the store would serve, so the tests compare what a client sees. A table that
// does not decode is recorded as a failure and gives no rows.
std::vector<LeaderboardEntry> rows_of(const Store& store) {
    auto decoded = decode_table(store.table()->bytes());
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded ? decoded.value() : std::vector<LeaderboardEntry>{};
}

// Waits until `store` holds `count` rows. The deadline is generous on
// purpose: how soon another server follows is measured by the benchmarks;
// here a loaded machine only has to get there.
bool wait_for_rows(const Store& store, std::size_t count) {
    // The steady clock keeps the deadline independent of changes to the system time. More rows
    // than asked for also end the wait, so callers that need an exact number check it themselves.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (rows_of(store).size() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Each test gets a database of its own and may open it several times, at once or one after
// another, to play several servers or a restart.
class PgStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        PgCluster& cluster = PgCluster::shared();
        ASSERT_TRUE(cluster.ok()) << "cannot start a PostgreSQL cluster for the tests: " << cluster.error();
        conninfo_ = cluster.create_database();
    }
    // Records a failure and returns null when the store does not open, so callers assert the
    // pointer before using it. Tests that expect a refusal call open_pg_store directly.
    std::unique_ptr<Store> open() {
        auto store = open_pg_store(conninfo_);
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(store).value() : nullptr;
    }
    std::string conninfo_;
};

TEST_F(PgStoreTest, CreatesItsSchemaOnFirstStartAndFindsItOnTheNext) {
    {
        // The inner block closes this store, so the second open below starts from what the
        // database holds.
        auto store = open();
        ASSERT_TRUE(store);
        // An empty table is encoded as a single zero byte, not as no bytes.
        EXPECT_EQ(store->table()->bytes(), Bytes{0x00});
    }
    pqxx::connection connection(conninfo_);
    pqxx::read_transaction tx(connection);
    // exec1 throws unless the query yields exactly one row, so this also checks that the version
    // is stored once.
    EXPECT_EQ(tx.exec1("SELECT version FROM tolvane_schema_version")[0].as<int>(), kPgSchemaVersion);
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM tolvane_runs")[0].as<int>(), 0);
    tx.commit();
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->table()->bytes(), Bytes{0x00});
}

TEST_F(PgStoreTest, RefusesADatabaseOfAnotherSchemaVersion) {
    {
        pqxx::connection connection(conninfo_);
        pqxx::work tx(connection);
        // Only the version table exists here, so the refusal has to come from the version number
        // and not from some difference in the other tables.
        tx.exec0("CREATE TABLE tolvane_schema_version (version integer NOT NULL)");
        tx.exec_params0("INSERT INTO tolvane_schema_version VALUES ($1)", kPgSchemaVersion + 1);
        tx.commit();
    }
    auto store = open_pg_store(conninfo_);
    ASSERT_FALSE(store);
    // The message must give the version found in the database, which is one above the version this
    // program uses.
    EXPECT_NE(store.error().find(fmt::format("schema version {}", kPgSchemaVersion + 1)), std::string::npos)
        << store.error();
}

// A database of the first version, as its servers left it: moved to the
// current version at the first start, every run kept, then used as usual.
TEST_F(PgStoreTest, AVersionOneDatabaseMovesToTheCurrentVersionAndKeepsEveryRun) {
    const Bytes r0 = record(30, 1);
    {
        pqxx::connection connection(conninfo_);
        pqxx::work tx(connection);
        // The old schema is spelled out because opening a store would create the current one. It
        // has neither a removals table nor a column for the time of acceptance. Keep it as it is
        // when the schema moves on, or the test stops covering old databases.
        tx.exec0("CREATE TABLE tolvane_schema_version (version integer NOT NULL)");
        tx.exec0("CREATE TABLE tolvane_runs (id bigserial PRIMARY KEY, name text NOT NULL, treasure integer NOT NULL,"
                 " rounds numeric(20, 0) CHECK (rounds >= 0), size numeric(20, 0) NOT NULL CHECK (size >= 0),"
                 " record bytea, import_source text, import_position bigint, UNIQUE (import_source, import_position))");
        tx.exec0("CREATE INDEX tolvane_runs_row ON tolvane_runs (name, treasure, size, id)");
        tx.exec0("INSERT INTO tolvane_schema_version VALUES (1)");
        // The wrapper makes pqxx send the record as binary data for the bytea column, not as text.
        tx.exec_params0("INSERT INTO tolvane_runs (name, treasure, rounds, size, record) VALUES ('OLD', 10, 100, 30, $1)",
                        pqxx::binarystring(r0.data(), r0.size()));
        // NULL rounds stand for a dead run and a NULL record for a run that was not kept; they
        // must come back as nullopt in both places.
        tx.exec0("INSERT INTO tolvane_runs (name, treasure, rounds, size, record) VALUES ('DED', 0, NULL, 44, NULL)");
        tx.commit();
    }
    const std::vector<LeaderboardEntry> old = {entry("OLD", 10, 100, 30), entry("DED", 0, std::nullopt, 44)};
    {
        auto store = open();
        ASSERT_TRUE(store);
        EXPECT_EQ(rows_of(*store), old);
        EXPECT_EQ(store->kept_run(old[0]), r0);
        EXPECT_EQ(store->kept_run(old[1]), std::nullopt);
        // Removing a row uses the tolvane_removals table, which the old database lacked, so this
        // shows that the move created it in working order.
        ASSERT_TRUE(store->remove(store->table()->ids().at(1)).value());
    }
    pqxx::connection connection(conninfo_);
    pqxx::read_transaction tx(connection);
    EXPECT_EQ(tx.exec1("SELECT version FROM tolvane_schema_version")[0].as<int>(), kPgSchemaVersion);
    // Both runs are still counted after the removal: removing adds a row to tolvane_removals and
    // leaves the run itself in tolvane_runs.
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM tolvane_runs")[0].as<int>(), 2);
    EXPECT_EQ(tx.exec1("SELECT count(*) FROM tolvane_removals")[0].as<int>(), 1);
    tx.commit();
    auto store = open();
    ASSERT_TRUE(store);
    // The removal has to hold after a restart, when the table is built afresh from the database.
    EXPECT_EQ(rows_of(*store), std::vector{old[0]});
}

// A database of version 3, as its servers left it: moved to the current
// version at the first start, in one step, with every run kept and no time
// for any of them; runs stored from then on have theirs, also after a restart.
TEST_F(PgStoreTest, AVersionThreeDatabaseMovesOnWithoutTimesAndNewRunsGetTheirs) {
    const Bytes r0 = record(30, 1), r2 = record(25, 3);
    {
        pqxx::connection connection(conninfo_);
        pqxx::work tx(connection);
        tx.exec0("CREATE TABLE tolvane_schema_version (version integer NOT NULL)");
        // Version 3 already has the removals table and the columns from seed to digest, but no
        // column for the time of acceptance. As with the older schema above, this text must stay
        // fixed.
        tx.exec0("CREATE TABLE tolvane_runs (id bigserial PRIMARY KEY, name text NOT NULL, treasure integer NOT NULL,"
                 " rounds numeric(20, 0) CHECK (rounds >= 0), size numeric(20, 0) NOT NULL CHECK (size >= 0),"
                 " record bytea, import_source text, import_position bigint, UNIQUE (import_source, import_position),"
                 " seed numeric(20, 0) CHECK (seed >= 0), action_count bigint, opening bytea, digest bigint)");
        tx.exec0("CREATE INDEX tolvane_runs_row ON tolvane_runs (name, treasure, size, id)");
        tx.exec0("CREATE TABLE tolvane_removals (seq bigserial PRIMARY KEY,"
                 " run_id bigint NOT NULL UNIQUE REFERENCES tolvane_runs (id),"
                 " removed_at timestamptz NOT NULL DEFAULT now())");
        tx.exec0("INSERT INTO tolvane_schema_version VALUES (3)");
        tx.exec_params0("INSERT INTO tolvane_runs (name, treasure, rounds, size, record) VALUES ('OLD', 10, 100, 30, $1)",
                        pqxx::binarystring(r0.data(), r0.size()));
        tx.exec0("INSERT INTO tolvane_runs (name, treasure, rounds, size, record) VALUES ('DED', 0, NULL, 44, NULL)");
        tx.commit();
    }
    const std::vector<LeaderboardEntry> old = {entry("OLD", 10, 100, 30), entry("DED", 0, std::nullopt, 44)};
    const LeaderboardEntry fresh = entry("NEW", 5, 6, 25);
    // The id and time are kept outside the block so that the store opened later can be checked
    // against them.
    std::uint64_t fresh_id = 0;
    AcceptedTime accepted;
    {
        auto store = open();
        ASSERT_TRUE(store);
        EXPECT_EQ(rows_of(*store), old);
        const std::vector<std::uint64_t> ids = store->table()->ids();
        ASSERT_EQ(ids.size(), 2u);
        // A run from before times were kept has a record but no time. Where there is no record
        // either, the whole result is nullopt.
        EXPECT_EQ(store->kept_run_and_time(ids[0]), (KeptRun{r0, std::nullopt}));
        EXPECT_EQ(store->kept_run_and_time(ids[1]), std::nullopt);  // no record

        // Rounding down before the append and up after it widens the window to whole milliseconds.
        // If the append runs between 10.4 and 10.6 ms, a stored time of either 10 or 11 passes;
        // unrounded bounds would reject both.
        const AcceptedTime before = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
        const AcceptedRun run{fresh, r2};
        ASSERT_TRUE(store->append(std::span(&run, 1)));
        const AcceptedTime after = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::system_clock::now());
        // New rows go to the end of the table, so the last id belongs to the run just appended.
        fresh_id = store->table()->ids().back();
        const auto kept = store->kept_run_and_time(fresh_id);
        ASSERT_TRUE(kept && kept->accepted);
        EXPECT_EQ(kept->record, r2);
        EXPECT_LE(before, *kept->accepted);
        EXPECT_LE(*kept->accepted, after);
        accepted = *kept->accepted;
    }
    {
        pqxx::connection connection(conninfo_);
        pqxx::read_transaction tx(connection);
        EXPECT_EQ(tx.exec1("SELECT version FROM tolvane_schema_version")[0].as<int>(), kPgSchemaVersion);
        // The two rows that were moved keep a NULL time, so no made-up date is given to them; only
        // the new run has one.
        EXPECT_EQ(tx.exec1("SELECT count(*) FROM tolvane_runs WHERE accepted IS NULL")[0].as<int>(), 2);
        EXPECT_EQ(tx.exec1("SELECT count(*) FROM tolvane_runs")[0].as<int>(), 3);
        tx.commit();
    }
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(rows_of(*store), (std::vector{old[0], old[1], fresh}));
    // The time must come back from the database equal to what the first store reported, with no
    // precision lost on the way.
    EXPECT_EQ(store->kept_run_and_time(fresh_id), (KeptRun{r2, accepted}));
    EXPECT_EQ(store->kept_run_and_time(store->table()->ids()[0]), (KeptRun{r0, std::nullopt}));
}

TEST_F(PgStoreTest, ARemovalTakesTheRowOffEveryServersTableForGood) {
    const Bytes r1 = record(20, 1), r2 = record(21, 2), r3 = record(20, 3);
    // The first and third rows are equal in all four fields but have different records, so only
    // the id or the occurrence can tell them apart.
    const std::vector<LeaderboardEntry> rows = {entry("AAA", 1, 1, 20), entry("BBB", 2, 2, 21), entry("AAA", 1, 1, 20)};
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a && b);
    const AcceptedRun batch[] = {{rows[0], r1}, {rows[1], r2}, {rows[2], r3}};
    ASSERT_TRUE(a->append(batch));
    // The second store learns of the batch from the database, so the test waits for all three rows
    // before it compares ids.
    ASSERT_TRUE(wait_for_rows(*b, 3));
    const std::vector<std::uint64_t> ids = a->table()->ids();
    ASSERT_EQ(ids.size(), 3u);
    // Ids belong to the database and not to a store, so both servers must give the same row the
    // same id.
    EXPECT_EQ(b->table()->ids(), ids);
    // Equal rows are told apart by their occurrence, in stored order.
    EXPECT_EQ(b->kept_run(rows[0], 0), r1);
    EXPECT_EQ(b->kept_run(rows[0], 1), r3);
    // Occurrences count from 0, so two equal rows answer to 0 and 1, and 2 finds nothing.
    EXPECT_EQ(b->kept_run(rows[0], 2), std::nullopt);
    EXPECT_EQ(b->kept_run_by_id(ids[1]), r2);

    auto removed = a->remove(ids[0]);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(removed.value());
    EXPECT_EQ(rows_of(*a), (std::vector{rows[1], rows[2]}));  // at once on the server that removed it
    // A row that is already gone and an id that never existed both give a successful result
    // holding false, not an error.
    EXPECT_FALSE(a->remove(ids[0]).value());                  // and only once
    EXPECT_FALSE(a->remove(ids[2] + 1000).value());
    // The other server follows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // wait_for_rows waits for a table to grow and would return at once here, so this loop waits
    // for the count to fall to two.
    while (rows_of(*b).size() != 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rows_of(*b), (std::vector{rows[1], rows[2]}));
    EXPECT_EQ(b->table()->ids(), (std::vector<std::uint64_t>{ids[1], ids[2]}));
    // Occurrences are counted among the rows still in the table: with the first of the equal rows
    // removed, r3 moves from occurrence 1 to 0.
    EXPECT_EQ(b->kept_run(rows[0], 0), r3);
    EXPECT_EQ(b->kept_run_by_id(ids[0]), std::nullopt);

    // Both stores are closed first, so the reopened one can know of the removal only from the
    // database.
    a.reset();
    b.reset();
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->table()->ids(), (std::vector<std::uint64_t>{ids[1], ids[2]}));
}

TEST_F(PgStoreTest, RefusesADatabaseItCannotReach) {
    // The host begins with a slash, so libpq looks for a socket in that folder and fails without
    // using the network. The timeout bounds the wait in case the attempt hangs.
    auto store = open_pg_store("host=/nonexistent-tolvane-folder user=tolvane dbname=none connect_timeout=2");
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().find("cannot reach the leaderboard database"), std::string::npos) << store.error();
}

TEST_F(PgStoreTest, AppendsInOrderAndKeepsEverythingAcrossARestart) {
    // The sizes run from 37 bytes to a million, and the two longest records contain every byte
    // value, so a record that is cut short or altered in storage would show.
    const Bytes r1 = record(1'000'000, 1), r2 = record(37, 2), r3 = record(256, 3), r4 = record(40, 4);
    const std::vector<LeaderboardEntry> rows = {entry("ABC", 150, 4321, r1.size()), entry("Z9Q", 0, std::nullopt, 37),
                                                entry("ABC", -5, 4321, r3.size()),
                                                // Equal to the first row in all four fields: the first keeps its record.
                                                entry("ABC", 150, 4321, r1.size())};
    {
        auto store = open();
        ASSERT_TRUE(store);
        // Two batches of two rows check the order within a batch as well as from one batch to the
        // next.
        const AcceptedRun first_batch[] = {{rows[0], r1}, {rows[1], r2}};
        const AcceptedRun second_batch[] = {{rows[2], r3}, {rows[3], r4}};
        ASSERT_TRUE(store->append(first_batch));
        ASSERT_TRUE(store->append(second_batch));
        // Published by the time append returns.
        EXPECT_EQ(store->table()->bytes(), encode_table(rows));
    }
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->table()->bytes(), encode_table(rows));
    // This entry matches the first and the last row. Asked without an occurrence, the store
    // answers with the earlier one, so r1 is expected and not the 40 bytes of r4.
    EXPECT_EQ(store->kept_run(rows[0]), r1);
    EXPECT_EQ(store->kept_run(rows[1]), r2);
    EXPECT_EQ(store->kept_run(rows[2]), r3);
    EXPECT_EQ(store->kept_run(entry("ABC", 150, std::nullopt, r1.size())), std::nullopt);  // dead vs alive
    EXPECT_EQ(store->kept_run(entry("ABD", 150, 4321, r1.size())), std::nullopt);
}

TEST_F(PgStoreTest, FailedBatchStoresNothingOfIt) {
    auto store = open();
    ASSERT_TRUE(store);
    const Bytes r = record(50, 9);
    // Stored before the failure, so the test can tell that only the failed batch is missing.
    const AcceptedRun before[] = {{entry("AAA", 1, 2, 50), r}};
    ASSERT_TRUE(store->append(before));
    // The database refuses the batch's second row (a constraint added for the
    // test), after the first was inserted in the same transaction.
    {
        pqxx::connection connection(conninfo_);
        pqxx::work tx(connection);
        // Added over a separate connection and committed while the store is open, so the store
        // meets the refusal in the middle of a batch.
        tx.exec0("ALTER TABLE tolvane_runs ADD CONSTRAINT no_bbb CHECK (name <> 'BBB')");
        tx.commit();
    }
    // The order matters: CCC is accepted before BBB is refused, so its absence afterwards shows
    // that the whole transaction was rolled back.
    const AcceptedRun batch[] = {{entry("CCC", 3, 4, 50), r}, {entry("BBB", 1, 2, 50), r}};
    EXPECT_FALSE(store->append(batch));
    // The served table must not run ahead of the database: rows of a failed batch appear neither
    // there nor in a lookup of kept runs.
    EXPECT_EQ(rows_of(*store), (std::vector<LeaderboardEntry>{entry("AAA", 1, 2, 50)}));
    EXPECT_EQ(store->kept_run(entry("CCC", 3, 4, 50)), std::nullopt);
    // A name the database's text cannot hold is refused, not cut short.
    LeaderboardEntry nul = entry("NUL", 1, 2, 50);
    nul.name[1] = U'\0';
    const AcceptedRun nul_batch[] = {{nul, r}};
    EXPECT_FALSE(store->append(nul_batch));
    EXPECT_EQ(rows_of(*store).size(), 1u);
    // The store goes on working after the failure.
    const AcceptedRun after[] = {{entry("DDD", 5, 6, 50), r}};
    ASSERT_TRUE(store->append(after));
    EXPECT_EQ(rows_of(*store).size(), 2u);
    auto reopened = open();
    ASSERT_TRUE(reopened);
    // The reopened store reads the database afresh, so equal bytes show that the first store's
    // table still matched it after two failures.
    EXPECT_EQ(reopened->table()->bytes(), store->table()->bytes());
}

TEST_F(PgStoreTest, TwoStoresOnOneDatabaseServeTheSameTableSoonAfter) {
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a && b);
    constexpr int kEach = 30;
    // Run i has treasure i, rounds i + 1 and a record of 10 + i bytes made from seed i. For i = 7
    // that is treasure 7, rounds 8 and 17 bytes, the run looked up through the other store further
    // down.
    auto submit = [](Store& store, const char (&name)[4]) {
        for (int i = 0; i < kEach; ++i) {
            const Bytes r = record(10 + i, static_cast<std::uint8_t>(i));
            const AcceptedRun run[] = {{entry(name, i, static_cast<std::uint64_t>(i + 1), r.size()), r}};
            ASSERT_TRUE(store.append(run));
        }
    };
    // Each thread uses only its own store, so the two compete in the database and not over one
    // store object.
    std::thread through_a([&] { submit(*a, "AAA"); });
    std::thread through_b([&] { submit(*b, "BBB"); });
    through_a.join();
    through_b.join();

    // Each store appended 30 rows itself and must pick up the other 30, so 60 are expected on both
    // sides.
    EXPECT_TRUE(wait_for_rows(*a, 2 * kEach));
    EXPECT_TRUE(wait_for_rows(*b, 2 * kEach));
    EXPECT_EQ(a->table()->bytes(), b->table()->bytes());

    // The order served is the serial order in the database.
    std::vector<LeaderboardEntry> by_serial;
    pqxx::connection connection(conninfo_);
    pqxx::read_transaction tx(connection);
    // Reads the rows directly, ordered by id, as the reference for the order both stores should
    // serve.
    for (const auto& row : tx.exec("SELECT name, treasure, rounds, size FROM tolvane_runs ORDER BY id")) {
        const std::string name = row[0].as<std::string>();
        LeaderboardEntry e;
        // The names stored here are three ASCII letters, so each byte of the text is one
        // character; other names would need proper decoding.
        e.name = {char32_t(name[0]), char32_t(name[1]), char32_t(name[2])};
        e.treasure = row[1].as<int>();
        // Read without a check for NULL, which holds because both threads store a number of rounds
        // with every run.
        e.rounds = row[2].as<std::uint64_t>();
        e.size = row[3].as<std::uint64_t>();
        by_serial.push_back(e);
    }
    EXPECT_EQ(rows_of(*a), by_serial);
    // Each store's own rows keep the order in which they were appended.
    int next_a = 0;
    // The second store is asked for the rows appended through the first. Their treasures must read
    // 0, 1, 2 and so on, though rows of the other store may lie between them.
    for (const auto& row : rows_of(*b)) {
        if (row.name != name_from_ascii("AAA")) continue;
        EXPECT_EQ(row.treasure, next_a++);
    }
    // The loop alone would also pass with rows missing from the end; this makes sure that all 30
    // were seen.
    EXPECT_EQ(next_a, kEach);
    // Records cross over too: one store finds what the other stored.
    EXPECT_EQ(b->kept_run(entry("AAA", 7, 8, 17)), record(17, 7));

    // A later run through one store reaches the other soon after.
    const Bytes r = record(99, 1);
    const AcceptedRun late[] = {{entry("LAT", 1, 1, r.size()), r}};
    ASSERT_TRUE(a->append(late));
    EXPECT_TRUE(wait_for_rows(*b, 2 * kEach + 1));
    // The late run has the highest id, so it must be the last row on the store that did not take
    // it.
    EXPECT_EQ(rows_of(*b).back(), entry("LAT", 1, 1, r.size()));
}

TEST_F(PgStoreTest, ImportAddsAStoreOnceAndKeepsItsRecords) {
    const Bytes r0 = record(30, 1), r2 = record(31, 2);
    // The leading numbers 0 to 2 are the rows' positions in the source, and the middle row has no
    // record. No times are given, as for rows from before times were kept.
    const std::vector<ImportedRow> rows = {
        {0, entry("OLD", 10, 100, 30), r0}, {1, entry("DED", 0, std::nullopt, 44), std::nullopt}, {2, entry("NEW", 20, 200, 31), r2}};
    auto added = import_into_pg(conninfo_, "/srv/a", rows);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added.value(), 3u);
    // Source and position together identify an imported row, so repeating the same source adds
    // nothing and reports 0 without an error.
    auto again = import_into_pg(conninfo_, "/srv/a", rows);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), 0u);

    auto store = open();
    ASSERT_TRUE(store);
    // The rows follow the source's order and appear once each, although the import ran twice.
    EXPECT_EQ(rows_of(*store), (std::vector<LeaderboardEntry>{rows[0].entry, rows[1].entry, rows[2].entry}));
    EXPECT_EQ(store->kept_run(rows[0].entry), r0);
    EXPECT_EQ(store->kept_run(rows[1].entry), std::nullopt);
    EXPECT_EQ(store->kept_run(rows[2].entry), r2);
}

}  // namespace pg_store_test
