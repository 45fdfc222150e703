#include "leaderboard/pg_module/server_log.hpp"

#include <atomic>
#include <memory>

#include "base/diagnostics.hpp"

namespace tolvane::leaderboard::pg_module {

namespace {

std::atomic<spdlog::logger*> host_log{nullptr};

// Silent until the loading program hands over its log.
spdlog::logger& silent_log() {
    static spdlog::logger log(diagnostics::kServerTarget);
    static const bool silenced = (log.set_level(spdlog::level::off), true);
    (void)silenced;
    return log;
}

}  // namespace

void use_server_log(spdlog::logger& log) { host_log.store(&log); }

}  // namespace tolvane::leaderboard::pg_module

namespace tolvane::diagnostics {

// The module's own definition, in place of base/diagnostics.cpp.
spdlog::logger& server() {
    spdlog::logger* log = leaderboard::pg_module::host_log.load();
    return log != nullptr ? *log : leaderboard::pg_module::silent_log();
}

}  // namespace tolvane::diagnostics
