// tolvane-tool table / fetch-run / import-csv: a server's table and kept runs
// from the command line, and moving an embedded store into a database.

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
#include "leaderboard/run_archive.hpp"
#include "leaderboard/server_address.hpp"
#include "leaderboard/table_store.hpp"
#include "tool/commands.hpp"

namespace tolvane::tool {

namespace {

using leaderboard::LeaderboardEntry;

template <typename T>
bool parse_decimal(std::string_view text, T& out) {
    const auto value = tolvane::parse_decimal<T>(text);
    if (value) out = *value;
    return value.has_value();
}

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
    LeaderboardEntry entry;
    const std::string_view name = args[0];
    const auto parsed_name = leaderboard::name_from_utf8(name);
    if (!parsed_name) return std::nullopt;
    entry.name = *parsed_name;
    if (!parse_decimal(std::string_view(args[1]), entry.treasure)) return std::nullopt;
    if (std::string_view(args[2]) != "DEAD") {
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
    if (args.size() != 7) return kBadUsage;
    const auto address = parse_address("fetch-run", args[0], args[1]);
    if (!address) return kBadUsage;
    const auto entry = parse_row(args.subspan(2, 4));
    if (!entry) {
        std::cerr << "tolvane-tool fetch-run: a row is NAME (three characters) TREASURE ROUNDS|DEAD SIZE\n";
        return kBadUsage;
    }
    const std::string out = args[6];
    if (const auto problem = unsuitable_output(out)) {
        std::cerr << "tolvane-tool fetch-run: " << *problem << "\n";
        return 1;
    }
    auto fetched = leaderboard::fetch_kept_run(*address, *entry);
    if (!fetched) {
        std::cerr << "tolvane-tool fetch-run: " << fetched.error() << "\n";
        return 1;
    }
    const std::optional<std::vector<std::uint8_t>>& kept = fetched.value();
    if (!kept) {
        std::cerr << "tolvane-tool fetch-run: the server keeps no run for that row\n";
        return 1;
    }
    if (auto written = write_file_atomically(out, *kept); !written) {
        std::cerr << "tolvane-tool fetch-run: " << written.error() << "\n";
        return 1;
    }
    std::cout << "wrote " << kept->size() << " bytes to " << out << "\n";
    return 0;
}

int run_import_csv_command(std::span<char*> args) {
    if (args.size() != 1) return kBadUsage;
    const char* conninfo = std::getenv("TOLVANE_LEADERBOARD_DATABASE");
    if (conninfo == nullptr || *conninfo == '\0') {
        std::cerr << "tolvane-tool import-csv: set TOLVANE_LEADERBOARD_DATABASE to the database's connection string\n";
        return 1;
    }
    std::error_code error;
    const std::filesystem::path dir = std::filesystem::canonical(args[0], error);
    if (error) {
        std::cerr << "tolvane-tool import-csv: " << args[0] << ": " << error.message() << "\n";
        return 1;
    }
    const std::filesystem::path csv = dir / leaderboard::kTableFileName;
    auto text = read_whole_file(csv);
    if (!text) {
        std::cerr << "tolvane-tool import-csv: " << text.error() << "\n";
        return 1;
    }
    // Read exactly as the server loads it, so positions match the kept runs.
    const leaderboard::CsvTable table =
        leaderboard::parse_csv(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    for (const auto& bad : table.bad_lines)
        std::cerr << "tolvane-tool import-csv: skipping line " << bad.line_number << ": " << bad.error << "\n";

    const leaderboard::RunArchive archive(leaderboard::RunArchive::folder_beside(csv));
    std::vector<leaderboard::ImportedRow> rows;
    rows.reserve(table.entries.size());
    std::uint64_t with_records = 0;
    for (std::size_t position = 0; position < table.entries.size(); ++position) {
        auto record = archive.read(position);
        if (!record) {
            std::cerr << "tolvane-tool import-csv: " << record.error() << "\n";
            return 1;
        }
        with_records += record->has_value() ? 1 : 0;
        rows.push_back({table.entries[position], std::move(record).value()});
    }
    auto added = leaderboard::import_into_pg(conninfo, dir.string(), rows);
    if (!added) {
        std::cerr << "tolvane-tool import-csv: " << added.error() << "\n";
        return 1;
    }
    std::cout << "imported " << added.value() << " of " << rows.size() << " rows (" << with_records
              << " with kept runs); " << rows.size() - added.value() << " were already there\n";
    return 0;
}

}  // namespace tolvane::tool
