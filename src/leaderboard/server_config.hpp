#pragma once
// How a leaderboard server runs: where it listens, where it keeps the table,
// and the limits it holds its clients to.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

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
    // Whether copies of accepted runs are refused (see seed_index.hpp). Off
    // only where the traffic is known to be honest: for measuring the check,
    // or for replaying recorded traffic into a fresh store.
    bool refuse_copies = true;
};

}  // namespace tolvane::leaderboard
