/*
 * Turns TOLVANE_LEADERBOARD_* environment variables into a server configuration and runs the
 * server until a stop signal arrives. The settings are checked before anything is opened, so a bad
 * one ends the run with a message on standard error and status 1. After that the order is fixed:
 * signals are blocked, the store is opened, the server starts listening, the port file is written,
 * and the main thread sleeps in sigwait. A failure at a step returns at once, and the locals
 * already built are destroyed on the way out.
 */
#include "app/server_settings.hpp"

#include <pthread.h>
#include <signal.h>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "leaderboard/server.hpp"
#include "leaderboard/server_address.hpp"
#include "base/diagnostics.hpp"
#include "base/durable_file.hpp"
#include "base/number_text.hpp"

namespace tolvane::app {

namespace {

// Returns the process's exit status, so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "tolvane: leaderboard server: %s\n", message.c_str());
    return 1;
}

// A whole number from 1 to `most` from the environment, or `fallback` when unset.
Result<std::uint64_t> count_setting(const char* name, std::uint64_t fallback, std::uint64_t most) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    // An empty text is not the same as an unset one here: it holds no digits, so it is an error,
    // as are "0", "+5" and "12 ". Only a missing variable gives the fallback.
    const auto value = parse_decimal<std::uint64_t>(text, 1, most);
    if (!value) return Error{fmt::format("{}: \"{}\" is not a whole number from 1 to {}", name, text, most)};
    return *value;
}

// A text setting, or nothing when unset or empty.
const char* text_setting(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? text : nullptr;
}

}  // namespace

bool server_mode_requested(int argc, const char* const* argv) {
    // Starts at 0, so the program path is compared too; a null entry is skipped because a
    // string_view cannot be built from one.
    for (int i = 0; i < argc; ++i) {
        if (argv[i] != nullptr && std::string_view(argv[i]) == "--leaderboard-server") return true;
    }
    return false;
}

Result<ServerSettings> server_settings_from_environment() {
    ServerSettings settings;
    // A reference into `settings`, so what is set through it is returned with the port file path.
    leaderboard::ServerConfig& config = settings.config;
    auto port = leaderboard::server_port_from_environment();
    if (!port) return Error{port.error()};
    config.port = port.value();
    if (const char* bind = text_setting("TOLVANE_LEADERBOARD_BIND")) config.bind_address = bind;
    const auto max_connections = count_setting("TOLVANE_LEADERBOARD_MAX_CONNECTIONS", 1024, 1'000'000);
    if (!max_connections) return Error{max_connections.error()};
    config.max_connections = max_connections.value();
    const auto deadline = count_setting("TOLVANE_LEADERBOARD_DEADLINE_SECONDS", 120, 86'400);
    if (!deadline) return Error{deadline.error()};
    config.deadline = std::chrono::seconds(deadline.value());
    if (const char* database = text_setting("TOLVANE_LEADERBOARD_DATABASE")) config.database = database;
    if (const char* port_file = text_setting("TOLVANE_LEADERBOARD_PORT_FILE")) settings.port_file = port_file;
    // The default goes in first, so an unset or empty variable keeps it. The branches below
    // replace it with a port, or clear the optional for "off", which run_leaderboard_server reads
    // as no web pages.
    config.http_port = kDefaultHttpPort;
    if (const char* http = text_setting("TOLVANE_LEADERBOARD_HTTP_PORT")) {
        // "off" and "0" are picked out before parse_port sees the text; its error message gets
        // "off" appended because parse_port knows nothing of that word.
        if (std::string_view(http) == "off") {
            config.http_port.reset();
        } else if (std::string_view(http) == "0") {
            config.http_port = 0;
        } else {
            auto http_port = leaderboard::parse_port(http);
            if (!http_port) return Error{"TOLVANE_LEADERBOARD_HTTP_PORT: " + http_port.error() + " or \"off\""};
            config.http_port = http_port.value();
        }
    }
    // Never logged: whoever holds it may remove runs.
    if (const char* token = text_setting("TOLVANE_LEADERBOARD_ADMIN_TOKEN")) config.admin_token = token;
    return settings;
}

int run_leaderboard_server(std::vector<leaderboard::StaticFile> static_files) {
    auto settings = server_settings_from_environment();
    if (!settings) return fail(settings.error());
    // Moved in before the const reference below is taken; from there on the configuration is only
    // read.
    settings->config.static_files = std::move(static_files);
    const leaderboard::ServerConfig& config = settings->config;
    // Blocked before any thread starts, so that every thread inherits the
    // mask and only the sigwait below receives them.
    sigset_t stop_signals;
    // A sigset_t has no defined content until it is emptied, so this must come before the two
    // additions.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Shows the port as configured, which is 0 when a free one is to be picked; the number really
    // bound is known only once the server has started.
    diagnostics::server().info("Starting up leaderboard server on {}:{}...", config.bind_address, config.port);
    leaderboard::tune_allocator_for_replays();
    auto store = leaderboard::open_store(config);
    // The message names the database setting only when one was given, since otherwise the store
    // does not come from it.
    if (!store)
        return fail(fmt::format("cannot load the leaderboard{}: {}",
                                config.database.empty() ? "" : " from TOLVANE_LEADERBOARD_DATABASE", store.error()));
    auto server = leaderboard::Server::start(config, std::move(store).value());
    if (!server) return fail(fmt::format("cannot listen on {}:{}: {}", config.bind_address, config.port, server.error()));
    // Written after the server has started, so whoever waits for the file finds a port that is
    // already bound. With port 0 this is how the chosen number gets out. The atomic write keeps a
    // reader from seeing half a number.
    if (settings->port_file) {
        const std::string text = std::to_string(server.value()->port()) + "\n";
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        if (auto written = write_file_atomically(*settings->port_file, bytes); !written)
            return fail(fmt::format("TOLVANE_LEADERBOARD_PORT_FILE: {}", written.error()));
    }
    if (config.http_port)
        diagnostics::server().info("Serving the web pages on {}:{}{}.", config.bind_address, server.value()->http_port(),
                                   config.admin_token.empty() ? "" : ", with the operator's removals");
    // Serves on its own thread until SIGTERM (a service manager's stop) or
    // SIGINT, then closes every connection and waits for the workers.
    int signal = 0;
    // sigwait returns an error number rather than setting errno, and `signal` is meaningful only
    // when it returns 0, so anything else waits again.
    while (::sigwait(&stop_signals, &signal) != 0) {
    }
    diagnostics::server().info("Stopping the leaderboard server ({}).", signal == SIGTERM ? "SIGTERM" : "SIGINT");
    // Called on the main thread, not from a signal handler, so stopping may lock and wait freely.
    server.value()->stop();
    return 0;
}

}  // namespace tolvane::app
