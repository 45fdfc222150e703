#pragma once
// The leaderboard store in a PostgreSQL database, for several servers that
// share one table: every server appends its accepted runs there and serves the
// rows of all of them.
//
// Each append batch is one transaction, committed before the call returns. The
// stored order is the order of a serial key; inserting transactions take a
// table lock, so serials become visible in increasing order and a reader that
// asks for "everything after the last id I saw" never skips a row that commits
// late. The encoded table lives in memory and follows the database through
// LISTEN/NOTIFY on a connection of its own (with a poll every second in case a
// notification is lost), so a table request costs no database round trip.
// Every change publishes a new snapshot that shares the old one's full
// chunks, so neither an append nor a table request pays for the whole table.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard {

// The version of the tables this build reads and writes; a database holding
// another version is refused rather than guessed at.
// Databases of versions 1 to 3 are moved to it at start, in one transaction.
inline constexpr int kPgSchemaVersion = 4;

// Connects, creates the schema if the database has none, loads the table and
// starts following the database. An error (with a message for the operator)
// when the database cannot be reached or holds another schema version.
Result<std::unique_ptr<Store>> open_pg_store(const std::string& conninfo);

// One row of an embedded store to import: its id there, its entry, its
// kept record and the time it was accepted, where known.
struct ImportedRow {
    std::uint64_t id = 0;
    LeaderboardEntry entry;
    std::optional<std::vector<std::uint8_t>> record;
    std::optional<AcceptedTime> accepted = std::nullopt;
};

// Appends, in one transaction, the rows of `source` (a name for the imported
// store, e.g. its folder's absolute path) that earlier imports of the same
// source have not added yet; a row is known by its id in the source.
// Returns how many rows were added: importing the same store twice adds
// nothing the second time.
Result<std::uint64_t> import_into_pg(const std::string& conninfo, const std::string& source,
                                     std::span<const ImportedRow> rows);

}  // namespace tolvane::leaderboard
