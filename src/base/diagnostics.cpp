/*
 * Holds one logger for the game and one for the server, both silent until TOLVANE_LOG names a
 * level. Configuring attaches a single standard-error sink to both, so their records share one
 * stream and one pattern.
 */
#include "base/diagnostics.hpp"

#include <spdlog/sinks/stdout_sinks.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace tolvane::diagnostics {

namespace {

// Built without sinks and with the level off, so a record logged before or without configuration
// goes nowhere.
struct Loggers {
    std::shared_ptr<spdlog::logger> game = std::make_shared<spdlog::logger>(kGameTarget);
    std::shared_ptr<spdlog::logger> server = std::make_shared<spdlog::logger>(kServerTarget);
    Loggers() {
        game->set_level(spdlog::level::off);
        server->set_level(spdlog::level::off);
    }
};

Loggers& loggers() {
    // Built on first use, which makes logging possible from any other static's initialisation.
    static Loggers instance;
    return instance;
}

}  // namespace

void configure_from_environment() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* setting = std::getenv("TOLVANE_LOG");
        if (setting == nullptr) return;
        const std::string_view value(setting);
        spdlog::level::level_enum level;
        if (value == "error") {
            level = spdlog::level::err;
        } else if (value == "info") {
            level = spdlog::level::info;
        } else if (value == "debug") {
            level = spdlog::level::debug;
        } else {
            // An unknown word, an empty text or another case such as "INFO" leaves both loggers
            // off.
            return;
        }
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] [%n] %v");
        for (auto* logger : {loggers().game.get(), loggers().server.get()}) {
            logger->sinks().push_back(sink);
            logger->set_level(level);
            // Flushes at the same level that lets a record through, so each one written is out
            // before a crash can lose it.
            logger->flush_on(level);
        }
    });
}

spdlog::logger& game() { return *loggers().game; }
spdlog::logger& server() { return *loggers().server; }

}  // namespace tolvane::diagnostics
