#pragma once
// The seam between the programs and the PostgreSQL store. The store and the
// database client libraries it needs live in a module of their own,
// tolvane_pg_store.so, built beside the executables, so that a program that
// never opens a database (the game above all, whose start-up would otherwise
// pay for loading them) never loads them. pg_store.cpp loads the module on
// first use and reaches it through the one table below; the module is built by
// the same build with the same compiler, so the table may speak C++.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <spdlog/logger.h>

#include "leaderboard/pg_store.hpp"
#include "leaderboard/store.hpp"
#include "base/result.hpp"

namespace tolvane::leaderboard::pg_module {

// Raised whenever the table's shape or meaning changes, so that a stale module
// left beside a newer executable is refused instead of called wrongly.
inline constexpr int kInterfaceVersion = 4;
inline constexpr const char* kFileName = "tolvane_pg_store.so";
// The module's one exported symbol: a function of type EntryPoint.
inline constexpr const char* kEntrySymbol = "tolvane_pg_store_interface";

struct Interface {
    int version;
    // The loading program's server log, which the module writes to; called
    // once, before anything else.
    void (*use_server_log)(spdlog::logger& log);
    Result<std::unique_ptr<Store>> (*open)(const std::string& conninfo);
    Result<std::uint64_t> (*import_rows)(const std::string& conninfo, const std::string& source,
                                         std::span<const ImportedRow> rows);
};

using EntryPoint = const Interface* (*)();

}  // namespace tolvane::leaderboard::pg_module
