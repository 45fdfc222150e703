#pragma once
// The program's server mode: chosen by an argument, set up from the
// environment, then serving until it is stopped.
#include <filesystem>
#include <cstdint>
#include <optional>
#include <vector>

#include "leaderboard/server_config.hpp"
#include "base/result.hpp"

namespace tolvane::app {

// True when any argument, the program path included, is exactly
// "--leaderboard-server": the program then runs the server instead of the game.
bool server_mode_requested(int argc, const char* const* argv);

inline constexpr std::uint16_t kDefaultHttpPort = 8583;

struct ServerSettings {
    leaderboard::ServerConfig config;
    // Where the bound port is written once listening, if anywhere.
    std::optional<std::filesystem::path> port_file;
};

// TOLVANE_LEADERBOARD_BIND (default 0.0.0.0), TOLVANE_LEADERBOARD_PORT (default
// 8582; 0 picks a free port), TOLVANE_LEADERBOARD_PORT_FILE,
// TOLVANE_LEADERBOARD_MAX_CONNECTIONS (1 to 1 000 000, default 1024),
// TOLVANE_LEADERBOARD_DEADLINE_SECONDS (1 to 86 400, default 120),
// TOLVANE_LEADERBOARD_HTTP_PORT (default 8583 on the same address; 0 picks a
// free port; "off" serves no HTTP), TOLVANE_LEADERBOARD_ADMIN_TOKEN (when set,
// the bearer token of the operator's removals over HTTP) and
// TOLVANE_LEADERBOARD_DATABASE (a PostgreSQL connection string; without it,
// the CSV store in the working directory). Empty texts count as unset for the
// address, the port file and the database. An error names the bad setting.
Result<ServerSettings> server_settings_from_environment();

// The server mode as a whole: the settings above, the store loaded, the port
// listened on, then served until the server is stopped. Returns the process's
// exit status: 0, or 1 after a message on standard error when a setting is
// bad, the store cannot be read (or the database reached, or its schema is of
// another version) or the port cannot be listened on.
// `static_files` are served as they are over HTTP (the browser viewer's page
// and files); the caller keeps their bytes alive.
int run_leaderboard_server(std::vector<leaderboard::StaticFile> static_files = {});

}  // namespace tolvane::app
