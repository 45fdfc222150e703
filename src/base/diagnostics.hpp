#pragma once
// Diagnostic records (level, target, text) through a level-filtered facade.
// Nothing is attached by default and the level is "off", so no record is ever
// formatted. TOLVANE_LOG=error|info|debug attaches a standard-error sink.
#include <spdlog/logger.h>

namespace tolvane::diagnostics {

inline constexpr const char* kGameTarget = "tolvane";
inline constexpr const char* kServerTarget = "tolvane::leaderboard_server";

// Reads TOLVANE_LOG once; call early in main. Safe to call more than once.
void configure_from_environment();

spdlog::logger& game();    // target "tolvane"
spdlog::logger& server();  // target "tolvane::leaderboard_server"

}  // namespace tolvane::diagnostics
