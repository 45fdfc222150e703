#pragma once
// How a leaderboard server runs: where it listens, where it keeps the table,
// and the limits it holds its clients to.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "leaderboard/static_file.hpp"

namespace tolvane::leaderboard {

struct ServerConfig {
    std::string bind_address = "0.0.0.0";
    std::uint16_t port = 8582;  // 0 picks a free port
    std::filesystem::path data_directory = ".";  // holds the CSV store
    // Silence on a connection longer than this ends it.
    std::chrono::milliseconds io_timeout{30'000};
    // Open connections at most; kept below the process's open-file limit.
    std::size_t max_connections = 1024;
    // No connection lives longer than this, however it trickles its bytes.
    std::chrono::milliseconds deadline{120'000};
    // Replays at once; 0 means one per core.
    unsigned replay_workers = 0;
    // How long what a client still sends after its reply is read and dropped.
    std::chrono::milliseconds drain_timeout{1'000};
    // A PostgreSQL connection string: when set, the store is that database
    // and data_directory is not used.
    std::string database{};
    // The HTTP port on the same address, when the web side is served (0
    // picks a free port). Both ports share the connection cap and limits.
    std::optional<std::uint16_t> http_port{};
    // When not empty, DELETE /api/v1/runs/{id} with this bearer token removes a run.
    std::string admin_token{};
    // Files the HTTP side serves as they are (the browser viewer's).
    std::vector<StaticFile> static_files{};
};

}  // namespace tolvane::leaderboard
