// The seed tables and the copy check in both stores: rebuilt at load from
// what the store keeps, copies refused within one batch and against batches
// still on their way to the disk, removals that stop blocking, and a
// database of the previous schema version moved on with its seeds.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "leaderboard/pg_store.hpp"
#include "leaderboard/table_store.hpp"
#include "support/pg_cluster.hpp"
#include "support/test_directory.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {
namespace seed_store_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

// A record of `count` actions on `seed`, the first `shared` of them Up and
// the rest `tail`. Stores read records without replaying them.
Bytes record(std::uint64_t seed, std::size_t count, std::size_t shared, world::ActionKind tail) {
    world::DungeonSave save{world::version_banner(), seed, {}};
    for (std::size_t i = 0; i < count; ++i)
        save.actions.push_back(world::PlayerAction{i < shared ? world::ActionKind::Up : tail});
    return world::encode_save(save);
}

LeaderboardEntry row(const char (&name)[4], std::int32_t treasure, const Bytes& record) {
    return {name_from_ascii(name), treasure, std::nullopt, record.size()};
}

std::vector<LeaderboardEntry> rows_of(const TableSnapshot& table) {
    auto decoded = decode_table(table->bytes());
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded ? decoded.value() : std::vector<LeaderboardEntry>{};
}

// Runs of seeds 5 and 6 by different players: a and b open alike for 40
// actions of 300, c is seed 6's.
struct Runs {
    Bytes a = record(5, 300, 40, world::ActionKind::Left);
    Bytes b = record(5, 300, 40, world::ActionKind::Right);
    Bytes c = record(6, 300, 300, world::ActionKind::Up);
    // a taken over after 200 actions and finished otherwise.
    Bytes a_taken = [] {
        world::DungeonSave save{world::version_banner(), 5, {}};
        for (std::size_t i = 0; i < 220; ++i)
            save.actions.push_back(world::PlayerAction{i < 40 ? world::ActionKind::Up
                                                       : i < 200 ? world::ActionKind::Left
                                                                 : world::ActionKind::Down});
        return world::encode_save(save);
    }();
};

class SeedStore : public ::testing::Test {
protected:
    std::unique_ptr<TableStore> open() const {
        auto store = TableStore::open(directory.path() / kTableFileName);
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(store).value() : nullptr;
    }
    TestDirectory directory;
    Runs runs;
};

TEST_F(SeedStore, SeedTablesAreRebuiltAtLoadFromTheKeptRecords) {
    const LeaderboardEntry a = row("ANN", 1, runs.a), b = row("BOB", 2, runs.b), c = row("CAT", 3, runs.c);
    // A row whose record is not kept (not the row's size) belongs to no seed.
    const Bytes wrong_size = record(5, 10, 0, world::ActionKind::Down);
    const LeaderboardEntry unkept{name_from_ascii("OLD"), 4, std::nullopt, wrong_size.size() + 1};
    {
        auto store = open();
        ASSERT_TRUE(store);
        const AcceptedRun first[] = {{a, runs.a}, {c, runs.c}};
        const AcceptedRun second[] = {{unkept, wrong_size}, {b, runs.b}};
        auto admitted = store->admit(first);
        ASSERT_TRUE(admitted) << admitted.error();
        EXPECT_EQ(admitted.value(), (std::vector{Admission::Stored, Admission::Stored}));
        ASSERT_TRUE(store->append(second));
        EXPECT_EQ(rows_of(store->seed_table(5)), (std::vector{a, b}));
        EXPECT_EQ(rows_of(store->seed_table(6)), (std::vector{c}));
        EXPECT_EQ(store->table()->entry_count(), 4u);
    }
    std::vector<std::uint64_t> ids;
    {
        auto store = open();
        ASSERT_TRUE(store);
        EXPECT_EQ(rows_of(store->seed_table(5)), (std::vector{a, b}));
        EXPECT_EQ(rows_of(store->seed_table(6)), (std::vector{c}));
        EXPECT_EQ(store->seed_table(7)->bytes(), Bytes{0x00});
        ids = store->seed_table(5)->ids();
        // A removed run leaves its seed's table and no longer blocks a copy.
        ASSERT_TRUE(store->remove(ids[0]).value());
        EXPECT_EQ(rows_of(store->seed_table(5)), (std::vector{b}));
    }
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(rows_of(store->seed_table(5)), (std::vector{b}));
    const LeaderboardEntry a_by_eve = row("EVE", 1, runs.a);
    const AcceptedRun again[] = {{a_by_eve, runs.a}};
    auto admitted = store->admit(again);
    ASSERT_TRUE(admitted) << admitted.error();
    EXPECT_EQ(admitted.value(), std::vector{Admission::Stored});
    EXPECT_EQ(rows_of(store->seed_table(5)), (std::vector{b, a_by_eve}));
}

TEST_F(SeedStore, CopiesAreRefusedInOneBatchAndAgainstBatchesOnTheirWay) {
    auto store = open();
    ASSERT_TRUE(store);
    const LeaderboardEntry ann = row("ANN", 1, runs.a), bob = row("BOB", 1, runs.a);
    const AcceptedRun batch[] = {{ann, runs.a}, {bob, runs.a}, {ann, runs.a}, {row("BOB", 2, runs.b), runs.b}};
    auto admitted = store->admit(batch);
    ASSERT_TRUE(admitted) << admitted.error();
    EXPECT_EQ(admitted.value(),
              (std::vector{Admission::Stored, Admission::Copy, Admission::AlreadyStored, Admission::Stored}));
    EXPECT_EQ(rows_of(store->table()), (std::vector{ann, row("BOB", 2, runs.b)}));

    // A batch prepared while the one before it has not written its lines
    // is checked against it.
    const LeaderboardEntry cat = row("CAT", 3, runs.c);
    const AcceptedRun earlier[] = {{cat, runs.c}};
    const AcceptedRun later[] = {{row("EVE", 3, runs.c), runs.c}, {row("EVE", 4, runs.a_taken), runs.a_taken}};
    auto first = store->prepare(earlier);
    auto second = store->prepare(later);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second.value().admissions, (std::vector{Admission::Copy, Admission::Copy}));
    auto finished = store->finish(first.value(), earlier);
    ASSERT_TRUE(finished) << finished.error();
    finished = store->finish(second.value(), later);
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished.value(), (std::vector{Admission::Copy, Admission::Copy}));
    EXPECT_EQ(rows_of(store->seed_table(6)), std::vector{cat});
    EXPECT_EQ(directory.read(kTableFileName), csv_line(ann) + csv_line(row("BOB", 2, runs.b)) + csv_line(cat));

    // With the check turned off (for measuring it), copies are stored.
    store->set_copy_check(false);
    ASSERT_TRUE(store->append(later));
    EXPECT_EQ(rows_of(store->seed_table(6)), (std::vector{cat, row("EVE", 3, runs.c)}));
}

class PgSeedStore : public ::testing::Test {
protected:
    void SetUp() override {
        testing::PgCluster& cluster = testing::PgCluster::shared();
        ASSERT_TRUE(cluster.ok()) << "cannot start a PostgreSQL cluster for the tests: " << cluster.error();
        conninfo = cluster.create_database();
    }
    std::unique_ptr<Store> open() {
        auto store = open_pg_store(conninfo);
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(store).value() : nullptr;
    }
    std::string conninfo;
    Runs runs;
};

// A database of version 2, as its servers left it: at the first start its
// runs' seeds and openings are read from their records in the same
// transaction that moves it to the current version.
TEST_F(PgSeedStore, AVersionTwoDatabaseGetsItsSeedsWhenItMovesOn) {
    {
        pqxx::connection connection(conninfo);
        pqxx::work tx(connection);
        tx.exec0("CREATE TABLE tolvane_schema_version (version integer NOT NULL)");
        tx.exec0("CREATE TABLE tolvane_runs (id bigserial PRIMARY KEY, name text NOT NULL, treasure integer NOT NULL,"
                 " rounds numeric(20, 0) CHECK (rounds >= 0), size numeric(20, 0) NOT NULL CHECK (size >= 0),"
                 " record bytea, import_source text, import_position bigint, UNIQUE (import_source, import_position))");
        tx.exec0("CREATE INDEX tolvane_runs_row ON tolvane_runs (name, treasure, size, id)");
        tx.exec0("CREATE TABLE tolvane_removals (seq bigserial PRIMARY KEY,"
                 " run_id bigint NOT NULL UNIQUE REFERENCES tolvane_runs (id),"
                 " removed_at timestamptz NOT NULL DEFAULT now())");
        tx.exec0("INSERT INTO tolvane_schema_version VALUES (2)");
        for (const auto& [name, bytes] : {std::pair{"ANN", &runs.a}, std::pair{"CAT", &runs.c},
                                          std::pair{"BOB", &runs.b}}) {
            tx.exec_params0("INSERT INTO tolvane_runs (name, treasure, rounds, size, record) VALUES ($1, 1, NULL, $2, $3)",
                            name, static_cast<std::int64_t>(bytes->size()),
                            pqxx::binarystring(bytes->data(), bytes->size()));
        }
        tx.exec0("INSERT INTO tolvane_runs (name, treasure, rounds, size, record) VALUES ('OLD', 0, NULL, 44, NULL)");
        tx.commit();
    }
    const LeaderboardEntry ann = {name_from_ascii("ANN"), 1, std::nullopt, runs.a.size()};
    const LeaderboardEntry bob = {name_from_ascii("BOB"), 1, std::nullopt, runs.b.size()};
    const LeaderboardEntry cat = {name_from_ascii("CAT"), 1, std::nullopt, runs.c.size()};
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(rows_of(store->seed_table(5)), (std::vector{ann, bob}));
    EXPECT_EQ(rows_of(store->seed_table(6)), (std::vector{cat}));
    EXPECT_EQ(store->table()->entry_count(), 4u);
    {
        pqxx::connection connection(conninfo);
        pqxx::read_transaction tx(connection);
        EXPECT_EQ(tx.exec1("SELECT version FROM tolvane_schema_version")[0].as<int>(), kPgSchemaVersion);
        EXPECT_EQ(tx.exec1("SELECT seed::text || ',' || action_count FROM tolvane_runs WHERE name = 'CAT'")[0]
                      .as<std::string>(),
                  "6,300");
        EXPECT_TRUE(tx.exec1("SELECT seed IS NULL FROM tolvane_runs WHERE name = 'OLD'")[0].as<bool>());
    }
    // The moved runs block copies like any other.
    const AcceptedRun copies[] = {{{name_from_ascii("EVE"), 1, std::nullopt, runs.a_taken.size()}, runs.a_taken},
                                  {ann, runs.a}};
    auto admitted = store->admit(copies);
    ASSERT_TRUE(admitted) << admitted.error();
    EXPECT_EQ(admitted.value(), (std::vector{Admission::Copy, Admission::AlreadyStored}));
    EXPECT_EQ(store->table()->entry_count(), 4u);
}

TEST_F(PgSeedStore, TwoStoresOnOneDatabaseFollowEachOthersSeedsAndRemovals) {
    auto a = open();
    auto b = open();
    ASSERT_TRUE(a && b);
    const LeaderboardEntry ann = row("ANN", 1, runs.a), bob = row("BOB", 2, runs.b);
    const AcceptedRun first[] = {{ann, runs.a}};
    const AcceptedRun second[] = {{bob, runs.b}, {row("EVE", 2, runs.a_taken), runs.a_taken}};
    ASSERT_TRUE(a->append(first));
    // b has not necessarily heard of ann's run yet; its check sees it all the same.
    auto admitted = b->admit(second);
    ASSERT_TRUE(admitted) << admitted.error();
    EXPECT_EQ(admitted.value(), (std::vector{Admission::Stored, Admission::Copy}));
    const auto agree = [&](const std::vector<LeaderboardEntry>& expected) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until &&
               (rows_of(a->seed_table(5)) != expected || rows_of(b->seed_table(5)) != expected))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(rows_of(a->seed_table(5)), expected);
        EXPECT_EQ(rows_of(b->seed_table(5)), expected);
    };
    agree({ann, bob});
    ASSERT_TRUE(b->remove(a->seed_table(5)->ids().at(0)).value());
    agree({bob});
    // The removed run no longer blocks, on either store.
    auto again = a->admit(std::span(second).subspan(1));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), std::vector{Admission::Stored});
}

}  // namespace seed_store_test
}  // namespace tolvane::leaderboard
