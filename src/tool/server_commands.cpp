// tolvane-tool table / fetch-run / import-csv / remove-run / export-runs: a
// server's table and kept runs from the command line, moving an embedded store
// into a database, and an operator's edits of a stopped server's store.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/durable_file.hpp"
#include "base/number_text.hpp"
#include "leaderboard/client.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/pg_store.hpp"
#include "leaderboard/records_file.hpp"
#include "leaderboard/server_address.hpp"
#include "leaderboard/table_store.hpp"
#include "tool/commands.hpp"
#include "world/run_record.hpp"

namespace tolvane::tool {

namespace {

using leaderboard::LeaderboardEntry;

// Wraps the optional-returning parser so that T is deduced from `out`: the type of the field being
// filled picks the parser. On failure `out` keeps its old value. The call below is qualified with
// `tolvane::` because a plain `parse_decimal` would find this template first.
template <typename T>
bool parse_decimal(std::string_view text, T& out) {
    const auto value = tolvane::parse_decimal<T>(text);
    if (value) out = *value;
    return value.has_value();
}

// Prints a bad port under the command's name and gives back nothing, which the callers turn into
// kBadUsage. The host text is passed on unchecked.
std::optional<leaderboard::ServerAddress> parse_address(std::string_view command, const char* host,
                                                        const char* port) {
    auto parsed = leaderboard::parse_port(port);
    if (!parsed) {
        std::cerr << "tolvane-tool " << command << ": " << parsed.error() << "\n";
        return std::nullopt;
    }
    return leaderboard::ServerAddress{host, parsed.value()};
}

// NAME TREASURE ROUNDS|DEAD SIZE, as the table shows a row.
std::optional<LeaderboardEntry> parse_row(std::span<char*> args) {
    // Reads args[0] to args[3] without a size check, so the caller must pass at least four
    // arguments. It fails silently on the first field that does not parse; the caller prints the
    // message.
    LeaderboardEntry entry;
    const std::string_view name = args[0];
    const auto parsed_name = leaderboard::name_from_utf8(name);
    if (!parsed_name) return std::nullopt;
    entry.name = *parsed_name;
    if (!parse_decimal(std::string_view(args[1]), entry.treasure)) return std::nullopt;
    // DEAD leaves `rounds` empty, the same state that the table printing and describe_row turn
    // back into DEAD. `ABC 120 DEAD 900` therefore gives treasure 120, no rounds and size 900.
    if (std::string_view(args[2]) != "DEAD") {
        // Parsed into a plain integer first, since the helper deduces its type from the target and
        // `entry.rounds` is an optional.
        std::uint64_t rounds = 0;
        if (!parse_decimal(std::string_view(args[2]), rounds)) return std::nullopt;
        entry.rounds = rounds;
    }
    if (!parse_decimal(std::string_view(args[3]), entry.size)) return std::nullopt;
    return entry;
}

// OUT must be a regular file (replaced whole) or a path where nothing is yet;
// a symbolic link, a device or a folder is not written through.
std::optional<std::string> unsuitable_output(const std::string& path) {
    // lstat looks at the link itself where stat would follow it, so a symbolic link fails the
    // regular-file test below even when it points to a regular file.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return fmt::format("cannot look at {}: {}", path, std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) return fmt::format("{} exists and is not a regular file", path);
    return std::nullopt;
}

}  // namespace

int run_table_command(std::span<char*> args) {
    // The flag counts only as the third argument. Two arguments select text output, and three with
    // anything else in last place are bad usage.
    const bool json = args.size() == 3 && std::string_view(args[2]) == "--json";
    if (args.size() != 2 && !json) return kBadUsage;
    const auto address = parse_address("table", args[0], args[1]);
    if (!address) return kBadUsage;
    auto table = leaderboard::fetch_table(*address);
    if (!table) {
        std::cerr << "tolvane-tool table: " << table.error() << "\n";
        return 1;
    }
    if (json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const LeaderboardEntry& row : table.value()) {
            nlohmann::ordered_json item;
            item["name"] = leaderboard::name_to_utf8(row.name);
            item["treasure"] = row.treasure;
            // A row without rounds becomes null here, where the text form prints DEAD. Both
            // branches are spelled as ordered_json because the conditional needs one common type.
            item["rounds"] = row.rounds ? nlohmann::ordered_json(*row.rounds) : nlohmann::ordered_json(nullptr);
            item["size"] = row.size;
            out.push_back(std::move(item));
        }
        std::cout << out.dump(2) << "\n";
    } else {
        // One row a line, in the server's order, the way fetch-run takes it.
        for (const LeaderboardEntry& row : table.value()) {
            std::cout << leaderboard::name_to_utf8(row.name) << " " << row.treasure << " "
                      << (row.rounds ? std::to_string(*row.rounds) : std::string("DEAD")) << " " << row.size << "\n";
        }
    }
    return 0;
}

int run_fetch_run_command(std::span<char*> args) {
    // The arguments by index: 0 and 1 are the host and port, 2 to 5 the row, 6 the output path,
    // and 7, if given, the occurrence. The first check guarantees the four arguments parse_row
    // reads.
    if (args.size() != 7 && args.size() != 8) return kBadUsage;
    const auto address = parse_address("fetch-run", args[0], args[1]);
    if (!address) return kBadUsage;
    const auto entry = parse_row(args.subspan(2, 4));
    if (!entry) {
        std::cerr << "tolvane-tool fetch-run: a row is NAME (three characters) TREASURE ROUNDS|DEAD SIZE\n";
        return kBadUsage;
    }
    // Picks among rows whose four fields are all equal, counting from 0; leaving the argument out
    // asks for the first.
    std::uint64_t occurrence = 0;
    if (args.size() == 8 && !parse_decimal(std::string_view(args[7]), occurrence)) {
        std::cerr << "tolvane-tool fetch-run: OCCURRENCE is a whole number (0 for the first equal row)\n";
        return kBadUsage;
    }
    const std::string out = args[6];
    // Checked before the server is asked, so an unsuitable path costs no request.
    if (const auto problem = unsuitable_output(out)) {
        std::cerr << "tolvane-tool fetch-run: " << *problem << "\n";
        return 1;
    }
    auto fetched = leaderboard::fetch_kept_run(*address, *entry, {}, occurrence);
    if (!fetched) {
        std::cerr << "tolvane-tool fetch-run: " << fetched.error() << "\n";
        return 1;
    }
    // Two layers of result: the outer one failed if the request did, while an empty optional
    // inside it means the server answered but has no run for the row.
    const std::optional<std::vector<std::uint8_t>>& kept = fetched.value();
    if (!kept) {
        std::cerr << "tolvane-tool fetch-run: the server keeps no run for that row\n";
        return 1;
    }
    // Only the row's own run is written: the right size, and a record that
    // decodes as a run.
    if (kept->size() != entry->size) {
        std::cerr << "tolvane-tool fetch-run: the server sent " << kept->size() << " bytes for a row of size "
                  << entry->size << "; not writing them\n";
        return 1;
    }
    // Decoding serves purely as a check. The bytes written below are the ones received, not a
    // re-encoding of the decoded run.
    if (auto decoded = world::decode_save(*kept); !decoded) {
        std::cerr << "tolvane-tool fetch-run: the server's reply does not decode as a run (" << decoded.error()
                  << "); not writing it\n";
        return 1;
    }
    if (auto written = write_file_atomically(out, *kept); !written) {
        std::cerr << "tolvane-tool fetch-run: " << written.error() << "\n";
        return 1;
    }
    std::cout << "wrote " << kept->size() << " bytes to " << out << "\n";
    return 0;
}

namespace {

// The embedded store of a stopped server's folder, held for this tool alone
// (a running server's folder is refused).
std::unique_ptr<leaderboard::TableStore> open_stopped_store(std::string_view command, const char* dir) {
    // With the error_code overload a missing or unreadable path gives false instead of throwing,
    // so it gets the same message as a path that is not a folder.
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        std::cerr << "tolvane-tool " << command << ": " << dir << " is not a folder\n";
        return nullptr;
    }
    auto store = leaderboard::TableStore::open(std::filesystem::path(dir) / leaderboard::kTableFileName,
                                               leaderboard::RecordsFile::Lock::Exclusive);
    if (!store) {
        std::cerr << "tolvane-tool " << command << ": " << store.error() << "\n";
        return nullptr;
    }
    // The store is held by a unique_ptr, which cannot be copied, so the result is turned into an
    // rvalue and the caller becomes the owner.
    return std::move(store).value();
}

// The table's rows with their ids, in stored order.
std::vector<std::pair<std::uint64_t, LeaderboardEntry>> rows_of(const leaderboard::Store& store) {
    // Entries and ids come from one snapshot, which is what lets index i pair them. The result
    // holds copies, so a caller may change the store while still using the rows.
    const leaderboard::TableSnapshot table = store.table();
    auto entries = leaderboard::decode_table(table->bytes());
    const std::vector<std::uint64_t> ids = table->ids();
    std::vector<std::pair<std::uint64_t, LeaderboardEntry>> rows;
    if (!entries) return rows;  // cannot happen: the store encoded it
    for (std::size_t i = 0; i < entries->size() && i < ids.size(); ++i) rows.emplace_back(ids[i], entries.value()[i]);
    return rows;
}

std::string describe_row(const LeaderboardEntry& row) {
    return fmt::format("{} {} {} {}", leaderboard::name_to_utf8(row.name), row.treasure,
                       row.rounds ? std::to_string(*row.rounds) : std::string("DEAD"), row.size);
}

}  // namespace

int run_import_csv_command(std::span<char*> args) {
    if (args.size() != 1) return kBadUsage;
    const char* conninfo = std::getenv("TOLVANE_LEADERBOARD_DATABASE");
    // An empty value is treated like an unset one.
    if (conninfo == nullptr || *conninfo == '\0') {
        std::cerr << "tolvane-tool import-csv: set TOLVANE_LEADERBOARD_DATABASE to the database's connection string\n";
        return 1;
    }
    std::error_code error;
    // The resolved path is handed to the import together with the row ids, so `data` and `./data`
    // must come out as the same text. canonical also fails when the path does not exist, which is
    // reported here.
    const std::filesystem::path dir = std::filesystem::canonical(args[0], error);
    if (error) {
        std::cerr << "tolvane-tool import-csv: " << args[0] << ": " << error.message() << "\n";
        return 1;
    }
    // Read exactly as the server loads it; a row is known by its id, so
    // importing again after rows were added or removed adds only the new ones.
    const auto store = open_stopped_store("import-csv", dir.c_str());
    if (!store) return 1;
    std::vector<leaderboard::ImportedRow> rows;
    std::uint64_t with_records = 0;
    for (const auto& [id, entry] : rows_of(*store)) {
        auto kept = store->kept_run_and_time(id);
        with_records += kept ? 1 : 0;
        // A row without a kept run is still imported, with an empty record. The record bytes are
        // moved, not copied, as `kept` is not used again.
        if (kept)
            rows.push_back({id, entry, std::move(kept->record), kept->accepted});
        else
            rows.push_back({id, entry, std::nullopt});
    }
    auto added = leaderboard::import_into_pg(conninfo, dir.string(), rows);
    if (!added) {
        std::cerr << "tolvane-tool import-csv: " << added.error() << "\n";
        return 1;
    }
    // The kept-run count covers all rows read, not just those added. With 10 rows, 6 of them with
    // runs and 3 new, this prints "imported 3 of 10 rows (6 with kept runs); 7 were already
    // there".
    std::cout << "imported " << added.value() << " of " << rows.size() << " rows (" << with_records
              << " with kept runs); " << rows.size() - added.value() << " were already there\n";
    return 0;
}

int run_remove_run_command(std::span<char*> args) {
    if (args.size() != 2) return kBadUsage;
    std::uint64_t id = 0;
    if (!parse_decimal(std::string_view(args[1]), id)) {
        std::cerr << "tolvane-tool remove-run: ID is a run's id, a whole number\n";
        return kBadUsage;
    }
    const auto store = open_stopped_store("remove-run", args[0]);
    if (!store) return 1;
    // The row is copied before the removal, because the success message describes it and the table
    // no longer holds it afterwards.
    std::optional<LeaderboardEntry> row;
    for (const auto& [row_id, entry] : rows_of(*store))
        if (row_id == id) row = entry;
    auto removed = store->remove(id);
    if (!removed) {
        std::cerr << "tolvane-tool remove-run: " << removed.error() << "\n";
        return 1;
    }
    // An unknown id is not an error from the store: remove succeeds with false, and this turns
    // that into a message and exit status 1.
    if (!removed.value() || !row) {
        std::cerr << "tolvane-tool remove-run: no row of the table has the id " << id << "\n";
        return 1;
    }
    std::cout << "removed run " << id << ": " << describe_row(*row) << "\n";
    return 0;
}

int run_export_runs_command(std::span<char*> args) {
    if (args.size() != 2) return kBadUsage;
    const std::filesystem::path out = args[1];
    struct stat status {};
    // A path that does not exist yet passes, and other lstat failures are left for
    // create_directories to report. Since lstat does not follow links, a symbolic link to a folder
    // is refused too.
    if (::lstat(out.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        std::cerr << "tolvane-tool export-runs: " << out.string() << " exists and is not a folder\n";
        return 1;
    }
    // Opened before the output folder is created, so a store that cannot be opened leaves no new
    // folder behind.
    const auto store = open_stopped_store("export-runs", args[0]);
    if (!store) return 1;
    std::error_code error;
    // Creates missing parents as well, and an existing folder is not an error, so exporting again
    // into the same folder works.
    std::filesystem::create_directories(out, error);
    if (error) {
        std::cerr << "tolvane-tool export-runs: cannot create " << out.string() << ": " << error.message() << "\n";
        return 1;
    }
    std::uint64_t written = 0, rows = 0;
    for (const auto& [id, entry] : rows_of(*store)) {
        ++rows;
        const auto record = store->kept_run_by_id(id);
        // Already counted in `rows`, so the closing line shows how many rows had no run to write.
        if (!record) continue;
        // Zero-padded to at least eight digits, so id 42 becomes 00000042.run and names sort by id
        // up to that width; longer ids are not cut.
        const auto path = out / fmt::format("{:08}.run", id);
        // The first failed write ends the export with status 1; files written before it stay in
        // the folder.
        if (auto saved = write_file_atomically(path, *record); !saved) {
            std::cerr << "tolvane-tool export-runs: " << saved.error() << "\n";
            return 1;
        }
        ++written;
    }
    std::cout << "wrote " << written << " kept run(s) of " << rows << " row(s) to " << out.string() << "\n";
    return 0;
}

}  // namespace tolvane::tool
